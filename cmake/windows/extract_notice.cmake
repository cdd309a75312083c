# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Copies the licence notice of code that a library compiles in from the
# comment of its header into a text file of its own, for the Windows
# package's licenses/ folder. Run as a script:
#
#   cmake -DHEADER=<header> -DFROM=<text> -DTO=<text> -DTITLE=<line>
#         -DOUTPUT=<file> -P extract_notice.cmake
#
# The notice is the header's text from the first FROM to the first TO after
# it (TO excluded), with the comment's leading " * " taken off each line,
# under the line TITLE, which says what the code is and where the notice
# comes from. A header without FROM or TO stops the build: the package
# must not go out without the notice.
foreach(variable HEADER FROM TO TITLE OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "extract_notice.cmake needs -D${variable}=...")
    endif()
endforeach()
file(READ "${HEADER}" text)
string(FIND "${text}" "${FROM}" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${HEADER} holds no \"${FROM}\": its licence notice has moved or changed")
endif()
string(SUBSTRING "${text}" ${start} -1 text)
string(FIND "${text}" "${TO}" end)
if(end EQUAL -1)
    message(FATAL_ERROR "${HEADER} holds no \"${TO}\" after \"${FROM}\"")
endif()
string(SUBSTRING "${text}" 0 ${end} notice)
string(REGEX REPLACE "\n[ \t]*\\*[ \t]?" "\n" notice "${notice}")
string(STRIP "${notice}" notice)
file(WRITE "${OUTPUT}" "${TITLE}\n\n${notice}\n")
