# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# SDL2 and SDL2_image as the build links them, SDL2::SDL2 and
# SDL2_image::SDL2_image: from the CMake packages the libraries install, or
# where a system has none of those, from their pkg-config files (sdl2,
# SDL2_image; not in a cross build). scripts/build-needs.sh asks the same
# two ways.
#
# TILEBLOOM_SDL_FOUND_BY_SDL2 and TILEBLOOM_SDL_FOUND_BY_SDL2_image say how
# each was found: "cmake", "pkg-config" or "" (not found). With
# TILEBLOOM_SDL_OPTIONAL set, a library not found is no error.
find_package(SDL2 CONFIG QUIET)
find_package(SDL2_image CONFIG QUIET)
# A static SDL2_image (the web build's) names only its -static target.
if(NOT TARGET SDL2_image::SDL2_image AND TARGET SDL2_image::SDL2_image-static)
    add_library(SDL2_image::SDL2_image INTERFACE IMPORTED)
    set_target_properties(SDL2_image::SDL2_image PROPERTIES
                          INTERFACE_LINK_LIBRARIES SDL2_image::SDL2_image-static)
endif()

set(TILEBLOOM_SDL_FOUND_BY_SDL2 "")
set(TILEBLOOM_SDL_FOUND_BY_SDL2_image "")
foreach(library IN ITEMS SDL2 SDL2_image)
    if(TARGET ${library}::${library})
        set(TILEBLOOM_SDL_FOUND_BY_${library} cmake)
        continue()
    endif()
    if(library STREQUAL "SDL2")
        set(module sdl2)
    else()
        set(module SDL2_image)
    endif()
    # A cross build takes its SDL from its own root or prefix, never from
    # this machine's pkg-config files.
    if(NOT CMAKE_CROSSCOMPILING)
        find_package(PkgConfig QUIET)
    endif()
    if(PKG_CONFIG_FOUND AND NOT CMAKE_CROSSCOMPILING)
        pkg_check_modules(tilebloom_pc_${library} QUIET IMPORTED_TARGET ${module})
    endif()
    if(TARGET PkgConfig::tilebloom_pc_${library})
        add_library(${library}::${library} INTERFACE IMPORTED)
        set_target_properties(${library}::${library} PROPERTIES
                              INTERFACE_LINK_LIBRARIES PkgConfig::tilebloom_pc_${library})
        set(TILEBLOOM_SDL_FOUND_BY_${library} pkg-config)
        message(STATUS "${library}: no CMake package, found by its pkg-config file ${module}.pc")
    elseif(NOT TILEBLOOM_SDL_OPTIONAL)
        message(FATAL_ERROR "${library} not found: neither its CMake package (${library}Config.cmake) "
                            "nor its pkg-config file (${module}.pc). Install its development files "
                            "(scripts/install-deps.sh names them) or name where they are with "
                            "CMAKE_PREFIX_PATH or PKG_CONFIG_PATH.")
    endif()
endforeach()
