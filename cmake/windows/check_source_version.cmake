# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Checks that a source tree is the release it is meant to be, from the
# version macros of its main header. Included at configure time with
# CHECK_NAME, CHECK_DIR, CHECK_HEADER, CHECK_PREFIX and CHECK_VERSION set,
# or run as a script (cmake -D... -P) once a download has been unpacked.
#
#   CHECK_NAME     what the tree holds, for the message ("SDL2")
#   CHECK_DIR      the tree
#   CHECK_HEADER   the header, relative to the tree ("include/SDL_version.h")
#   CHECK_PREFIX   the macros' prefix ("SDL_" for SDL_MAJOR_VERSION)
#   CHECK_VERSION  the expected version ("2.26.5")
#   CHECK_HINT     how to supply the right tree, appended to the message

function(tilebloom_check_source_version)
    set(header "${CHECK_DIR}/${CHECK_HEADER}")
    if(NOT EXISTS "${CHECK_DIR}/CMakeLists.txt" OR NOT EXISTS "${header}")
        message(FATAL_ERROR "${CHECK_NAME} ${CHECK_VERSION} sources not found: ${CHECK_DIR} holds no "
                            "CMakeLists.txt and ${CHECK_HEADER}, so it is not a ${CHECK_NAME} source tree. "
                            "${CHECK_HINT}")
    endif()
    file(STRINGS "${header}" lines REGEX "^#define[ \t]+${CHECK_PREFIX}(MAJOR_VERSION|MINOR_VERSION|PATCHLEVEL)[ \t]")
    set(parts)
    foreach(part MAJOR_VERSION MINOR_VERSION PATCHLEVEL)
        set(value "?")
        foreach(line IN LISTS lines)
            if(line MATCHES "^#define[ \t]+${CHECK_PREFIX}${part}[ \t]+([0-9]+)")
                set(value "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        list(APPEND parts "${value}")
    endforeach()
    string(REPLACE ";" "." found "${parts}")
    if(NOT found STREQUAL CHECK_VERSION)
        message(FATAL_ERROR "${CHECK_NAME} ${CHECK_VERSION} sources not found: ${CHECK_DIR} holds "
                            "${CHECK_NAME} ${found}. ${CHECK_HINT}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    tilebloom_check_source_version()
endif()
