# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Which releases of SDL2 and SDL2_image the builds that bring their own SDL
# use, and where their sources come from.
#
# Each library has one variable, also read from the environment when it is
# not set in CMake, that names a local copy of the release: its source
# tarball or its unpacked tree. A relative name is taken from the project
# root. When it is empty, the release's tarball is taken from the folder
# TILEBLOOM_SDL_VENDOR_DIR when that holds it (as <name>-<version>.tar.xz);
# otherwise the release tag is cloned from the upstream repository, which
# needs internet access; the repository can be changed (to a mirror, say)
# with the matching _GIT_REPOSITORY variable.

# The releases, declared once here for every build that includes this file.
# With each, the header of its tree that holds the version macros.
set(TILEBLOOM_SDL2_VERSION 2.32.10)
set(TILEBLOOM_SDL2_VERSION_HEADER include/SDL_version.h)
set(TILEBLOOM_SDL2_IMAGE_VERSION 2.8.12)
set(TILEBLOOM_SDL2_IMAGE_VERSION_HEADER include/SDL_image.h)
# The image options of the Windows package's SDL2_image: PNG (and JPEG)
# decoded by its bundled stb_image. scripts/build-sdl.sh builds the same
# SDL2_image natively from these lines (one option a word, as here), for
# fuzzing the image file reader on that decoder.
set(TILEBLOOM_WINDOWS_SDL2_IMAGE_OPTIONS
    -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_BACKEND_STB=ON
    -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF
    -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF)
set(TILEBLOOM_SDL_VENDOR_DIR "" CACHE PATH
    "A folder of SDL source tarballs named <name>-<version>.tar.xz, used when no source is named")

include(ExternalProject)
set(_tilebloom_sdl_sources_dir ${CMAKE_CURRENT_LIST_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/check_source_version.cmake)
find_package(Git QUIET)

# tilebloom_sdl_source(<name> <version> <variable> <repository> <tag> <header> <macro prefix> <result>)
#
# Sets <result> to the ExternalProject_Add arguments that fetch or point at
# the sources of <name>, and stops with a message that says what is missing
# and how to supply it when there are none.
function(tilebloom_sdl_source name version variable repository tag header prefix result)
    set(${variable} "" CACHE STRING
        "${name} ${version} sources: a tarball or an unpacked tree of ${repository} at ${tag}; empty to clone it")
    set(${variable}_GIT_REPOSITORY "${repository}" CACHE STRING
        "Repository from which ${name} ${tag} is cloned when ${variable} is empty")
    set(source "${${variable}}")
    set(origin "${variable}")
    if(source STREQUAL "" AND NOT "$ENV{${variable}}" STREQUAL "")
        set(source "$ENV{${variable}}")
        set(origin "the environment variable ${variable}")
    endif()
    set(remote "${${variable}_GIT_REPOSITORY}")

    string(CONCAT hint "Set ${variable} (a CMake variable or an environment variable) to the "
                       "${name} ${version} source tarball or its unpacked tree, the tree of "
                       "${repository} at tag ${tag}; or leave it unset, with internet access, "
                       "to clone that tag.")

    set(vendored "${TILEBLOOM_SDL_VENDOR_DIR}/${name}-${version}.tar.xz")
    if(source STREQUAL "" AND NOT TILEBLOOM_SDL_VENDOR_DIR STREQUAL "" AND EXISTS "${vendored}")
        set(source "${vendored}")
    endif()

    if(NOT source STREQUAL "")
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${TILEBLOOM_ROOT}")
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "${name} ${version} sources not found: ${origin} names ${source}, "
                                "which does not exist. ${hint}")
        endif()
        if(IS_DIRECTORY "${source}")
            set(CHECK_NAME "${name}")
            set(CHECK_DIR "${source}")
            set(CHECK_HEADER "${header}")
            set(CHECK_PREFIX "${prefix}")
            set(CHECK_VERSION "${version}")
            set(CHECK_HINT "${hint}")
            tilebloom_check_source_version()
            message(STATUS "${name} ${version}: sources in ${source}")
            set(${result} SOURCE_DIR "${source}" PARENT_SCOPE)
        else()
            message(STATUS "${name} ${version}: sources from ${source}")
            set(${result} URL "${source}" PARENT_SCOPE)
        endif()
        return()
    endif()

    if(NOT GIT_FOUND)
        message(FATAL_ERROR "${name} ${version} sources not found: ${variable} is not set, and git, "
                            "which would clone ${remote} at tag ${tag}, is not installed. ${hint}")
    endif()
    # Asked once per repository and tag: reconfiguring needs no network.
    if(NOT "${_TILEBLOOM_${variable}_REACHED}" STREQUAL "${remote} ${tag}")
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env GIT_TERMINAL_PROMPT=0
                    "${GIT_EXECUTABLE}" ls-remote --exit-code "${remote}" "refs/tags/${tag}"
            RESULT_VARIABLE status
            OUTPUT_QUIET
            ERROR_VARIABLE reason
            ERROR_STRIP_TRAILING_WHITESPACE
            TIMEOUT 60)
        if(NOT status EQUAL 0)
            # git's first line says why; the rest is advice about access rights.
            string(REGEX REPLACE "[\r\n].*" "" reason "${reason}")
            string(REGEX REPLACE "^fatal: " "" reason "${reason}")
            if(reason STREQUAL "")
                set(reason "no tag ${tag} there (${status})")
            endif()
            message(FATAL_ERROR "${name} ${version} sources not found: ${variable} is not set, and "
                                "${remote} (tag ${tag}) cannot be reached: ${reason}. ${hint}")
        endif()
        set(_TILEBLOOM_${variable}_REACHED "${remote} ${tag}" CACHE INTERNAL "")
    endif()
    message(STATUS "${name} ${version}: cloned from ${remote} at ${tag}")
    set(${result} GIT_REPOSITORY "${remote}" GIT_TAG "${tag}" GIT_SHALLOW ON UPDATE_DISCONNECTED ON
        PARENT_SCOPE)
endfunction()

# tilebloom_check_downloaded_version(<target> <name> <version> <header> <macro prefix>)
#
# Checks the version of a tarball's or a clone's tree once it is unpacked,
# before it is configured (an unpacked tree given by name was checked when
# it was chosen).
function(tilebloom_check_downloaded_version target name version header prefix)
    ExternalProject_Get_Property(${target} SOURCE_DIR)
    ExternalProject_Add_Step(${target} check_version
        COMMAND ${CMAKE_COMMAND} -DCHECK_NAME=${name} -DCHECK_DIR=${SOURCE_DIR} -DCHECK_HEADER=${header}
                -DCHECK_PREFIX=${prefix} -DCHECK_VERSION=${version}
                "-DCHECK_HINT=Supply the ${name} ${version} sources instead."
                -P ${_tilebloom_sdl_sources_dir}/check_source_version.cmake
        DEPENDEES patch
        DEPENDERS configure
        COMMENT "Checking that the ${name} sources are ${name} ${version}")
endfunction()

# tilebloom_sdl2_sources(<SDL2 result> <SDL2_image result>)
#
# The sources of the declared SDL2 and SDL2_image releases, as
# tilebloom_sdl_source gives them.
function(tilebloom_sdl2_sources sdl2_result sdl2_image_result)
    tilebloom_sdl_source(SDL2 ${TILEBLOOM_SDL2_VERSION} TILEBLOOM_SDL2_SOURCE
        https://github.com/libsdl-org/SDL.git release-${TILEBLOOM_SDL2_VERSION} ${TILEBLOOM_SDL2_VERSION_HEADER} SDL_
        sdl2)
    tilebloom_sdl_source(SDL2_image ${TILEBLOOM_SDL2_IMAGE_VERSION} TILEBLOOM_SDL2_IMAGE_SOURCE
        https://github.com/libsdl-org/SDL_image.git release-${TILEBLOOM_SDL2_IMAGE_VERSION}
        ${TILEBLOOM_SDL2_IMAGE_VERSION_HEADER} SDL_IMAGE_ sdl2_image)
    set(${sdl2_result} ${sdl2} PARENT_SCOPE)
    set(${sdl2_image_result} ${sdl2_image} PARENT_SCOPE)
endfunction()

# tilebloom_check_downloaded_sdl2_versions(<SDL2 target> <SDL2 result> <SDL2_image target> <SDL2_image result>)
#
# Adds the version check to each of the two targets whose sources (the
# results of tilebloom_sdl2_sources) are downloaded or unpacked by the build.
function(tilebloom_check_downloaded_sdl2_versions sdl2_target sdl2_source sdl2_image_target sdl2_image_source)
    list(GET sdl2_source 0 kind)
    if(NOT kind STREQUAL "SOURCE_DIR")
        tilebloom_check_downloaded_version(${sdl2_target} SDL2 ${TILEBLOOM_SDL2_VERSION}
                                           ${TILEBLOOM_SDL2_VERSION_HEADER} SDL_)
    endif()
    list(GET sdl2_image_source 0 kind)
    if(NOT kind STREQUAL "SOURCE_DIR")
        tilebloom_check_downloaded_version(${sdl2_image_target} SDL2_image ${TILEBLOOM_SDL2_IMAGE_VERSION}
                                           ${TILEBLOOM_SDL2_IMAGE_VERSION_HEADER} SDL_IMAGE_)
    endif()
endfunction()

# zlib, with which the image file reader checks the image data before it is
# decoded, for the builds that bring their own libraries: its release, and
# its sources as for SDL (TILEBLOOM_ZLIB_SOURCE, a tarball or an unpacked
# tree; else zlib-<version>.tar.xz in TILEBLOOM_SDL_VENDOR_DIR; else the
# release tag, cloned).
set(TILEBLOOM_ZLIB_VERSION 1.3.1)

# tilebloom_zlib_source(<result>)
#
# Sets <result> to the ExternalProject_Add arguments that point at or fetch
# the zlib sources.
function(tilebloom_zlib_source result)
    set(TILEBLOOM_ZLIB_SOURCE "" CACHE STRING
        "zlib ${TILEBLOOM_ZLIB_VERSION} sources: a tarball or an unpacked tree; empty for the vendored tarball or a clone")
    set(source "${TILEBLOOM_ZLIB_SOURCE}")
    if(source STREQUAL "" AND NOT "$ENV{TILEBLOOM_ZLIB_SOURCE}" STREQUAL "")
        set(source "$ENV{TILEBLOOM_ZLIB_SOURCE}")
    endif()
    set(vendored "${TILEBLOOM_SDL_VENDOR_DIR}/zlib-${TILEBLOOM_ZLIB_VERSION}.tar.xz")
    if(source STREQUAL "" AND NOT TILEBLOOM_SDL_VENDOR_DIR STREQUAL "" AND EXISTS "${vendored}")
        set(source "${vendored}")
    endif()
    if(source STREQUAL "")
        message(STATUS "zlib ${TILEBLOOM_ZLIB_VERSION}: cloned from https://github.com/madler/zlib.git")
        set(${result} GIT_REPOSITORY https://github.com/madler/zlib.git GIT_TAG v${TILEBLOOM_ZLIB_VERSION}
            GIT_SHALLOW ON UPDATE_DISCONNECTED ON PARENT_SCOPE)
        return()
    endif()
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${TILEBLOOM_ROOT}")
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "zlib ${TILEBLOOM_ZLIB_VERSION} sources not found: ${source} does not exist")
    endif()
    message(STATUS "zlib ${TILEBLOOM_ZLIB_VERSION}: sources from ${source}")
    if(IS_DIRECTORY "${source}")
        set(${result} SOURCE_DIR "${source}" PARENT_SCOPE)
    else()
        set(${result} URL "${source}" PARENT_SCOPE)
    endif()
endfunction()

# tilebloom_add_zlib(<target> <source> <prefix> <library file name> <cmake args...>)
#
# Builds zlib's static library alone (its shared one and its examples are
# not needed) and puts it, with zlib.h and zconf.h, into <prefix>, and its
# licence text as <prefix>/share/licenses/zlib/LICENSE.txt.
function(tilebloom_add_zlib target source prefix library)
    ExternalProject_Add(${target}
        ${source}
        PREFIX ${CMAKE_BINARY_DIR}/${target}
        CMAKE_ARGS ${ARGN} -DZLIB_BUILD_EXAMPLES=OFF
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target zlibstatic
        INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${prefix}/include ${prefix}/lib
                        ${prefix}/share/licenses/zlib
                COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/LICENSE ${prefix}/share/licenses/zlib/LICENSE.txt
                COMMAND ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/zlib.h <BINARY_DIR>/zconf.h ${prefix}/include
                COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/${library} ${prefix}/lib
        LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
endfunction()
