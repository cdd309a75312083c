# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Puts the program's icons, painted at each size (PNGS, a list, the last of
# them 256 pixels wide), into one .ico (OUTPUT) with icoutils' icotool
# (ICOTOOL): the 256-pixel one as PNG, the others as bitmaps, as Windows'
# own icons are. OUTPUT is replaced only when it changes, so that the
# program is not relinked for nothing.
if(NOT ICOTOOL)
    message(FATAL_ERROR "icotool, which makes the program's icon, was not found: "
                        "scripts/install-deps.sh windows installs it (Debian's icoutils)")
endif()
list(POP_BACK PNGS largest)
execute_process(COMMAND ${ICOTOOL} --create --output=${OUTPUT}.new ${PNGS} --raw=${largest}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "icotool failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
