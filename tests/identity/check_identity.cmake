# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# The Debian package's own files repeat the names that
# cmake/project_identity.cmake sets: fails, naming the file and what it
# says, where one of them has drifted from it.
#
#   cmake -DPROJECT_SOURCE_DIR=<root> -P tests/identity/check_identity.cmake
include(${PROJECT_SOURCE_DIR}/cmake/project_identity.cmake)
set(contact "${TILEBLOOM_DEVELOPERS} <${TILEBLOOM_CONTACT_EMAIL}>")

function(expect_line file regex expected what)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${file} lines REGEX "${regex}")
    if(NOT lines)
        message(FATAL_ERROR "${file} has no ${what}")
    endif()
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "${regex}" "\\1" found "${line}")
        if(NOT found STREQUAL expected)
            message(FATAL_ERROR "${file} names the ${what} \"${found}\", cmake/project_identity.cmake \"${expected}\"")
        endif()
    endforeach()
endfunction()

expect_line(debian/control "^Maintainer: (.*)$" "${contact}" "maintainer")
expect_line(debian/control "^Homepage: (.*)$" "${TILEBLOOM_HOMEPAGE}" "home page")
expect_line(debian/changelog "^ -- (.*>)  .*$" "${contact}" "maintainer")
expect_line(debian/copyright "^Source: (.*)$" "${TILEBLOOM_HOMEPAGE}" "home page")
expect_line(debian/copyright "^Upstream-Contact: (.*)$" "${contact}" "contact")
