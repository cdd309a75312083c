# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Writes the licence of SDL2_image's bundled stb_image, the block of text
# at the end of its header (HEADER), to OUTPUT: the header is the licence
# file that the stb code comes with.
file(READ "${HEADER}" text)
string(FIND "${text}" "This software is available under 2 licenses" start)
if(start LESS 0)
    message(FATAL_ERROR "${HEADER} holds no licence text where stb_image keeps it")
endif()
string(SUBSTRING "${text}" ${start} -1 licence)
# The comment's end, after the last line of the licence.
string(REGEX REPLACE "[-\n]*\\*/[ \t\n]*$" "\n" licence "${licence}")
file(WRITE "${OUTPUT}" "${licence}")
