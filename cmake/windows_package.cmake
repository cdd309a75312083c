# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# The Windows package: what a Windows user unpacks and runs, or installs. A
# ZIP made by CPack, and the installer that cmake/windows/ makes from the
# same install, hold tilebloom.exe, the SDL2 and SDL2_image DLLs it was
# linked with, the tile image it reads from res/gfx/ beside it, and in
# licenses/ Tilebloom's licence and those of what it ships: both libraries,
# the code SDL2_image compiles in (stb_image and others), and zlib, which is
# linked into the program.

# The compiler runtime is linked into the programs, so that they need no
# MinGW DLLs (libgcc_s_seh-1.dll, libstdc++-6.dll) beside them.
if(MINGW)
    target_link_options(tilebloom PRIVATE -static-libgcc -static-libstdc++)
    target_link_options(paint_tile PRIVATE -static-libgcc -static-libstdc++)
endif()

# The program's icon (a .ico) and version information, compiled into
# tilebloom.exe as its resources by the resource compiler (mingw's windres):
# Windows shows the icon for the program, its shortcuts and its window.
set(TILEBLOOM_WINDOWS_ICON "" CACHE FILEPATH "The program's icon, a .ico, compiled into tilebloom.exe")
if(TILEBLOOM_WINDOWS_ICON)
    enable_language(RC)
    string(REPLACE "." "," TILEBLOOM_RC_VERSION "${PROJECT_VERSION}.0")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/tilebloom.rc.in ${CMAKE_BINARY_DIR}/tilebloom.rc @ONLY)
    target_sources(tilebloom PRIVATE ${CMAKE_BINARY_DIR}/tilebloom.rc)
    set_source_files_properties(${CMAKE_BINARY_DIR}/tilebloom.rc PROPERTIES OBJECT_DEPENDS ${TILEBLOOM_WINDOWS_ICON})
else()
    message(STATUS "No TILEBLOOM_WINDOWS_ICON: tilebloom.exe gets no icon")
endif()

install(TARGETS tilebloom RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:SDL2::SDL2> $<TARGET_FILE:SDL2_image::SDL2_image> DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/res/gfx/grassblock.png DESTINATION res/gfx)

# Both libraries install their licence under <prefix>/share/licenses/<name>/
# (vcpkg as copyright beside their CMake package files); the prefix is three
# folders above those package files.
foreach(library IN ITEMS SDL2 SDL2_image)
    get_filename_component(library_prefix "${${library}_DIR}/../../.." ABSOLUTE)
    find_file(TILEBLOOM_${library}_LICENSE NAMES LICENSE.txt copyright
              PATHS "${library_prefix}/share/licenses/${library}"
                    "${${library}_DIR}"
              DOC "The licence text of ${library}, shipped in the Windows package"
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(TILEBLOOM_${library}_LICENSE)
        install(FILES ${TILEBLOOM_${library}_LICENSE} DESTINATION licenses RENAME ${library}.txt)
    else()
        message(WARNING "The licence text of ${library} was not found beside its package in "
                        "${library_prefix}, so the package will lack it; set "
                        "TILEBLOOM_${library}_LICENSE to its LICENSE.txt.")
    endif()
endforeach()

# Tilebloom's own licence.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION licenses RENAME Tilebloom.txt)

# The notices of the code that SDL2_image compiles in, which the Windows
# build copies from its sources beside its licence (<name>.txt there).
if(TILEBLOOM_SDL2_image_LICENSE)
    get_filename_component(sdl2_image_licences "${TILEBLOOM_SDL2_image_LICENSE}" DIRECTORY)
    file(GLOB sdl2_image_notices "${sdl2_image_licences}/*.txt")
    foreach(notice IN LISTS sdl2_image_notices)
        get_filename_component(name "${notice}" NAME)
        if(NOT notice STREQUAL TILEBLOOM_SDL2_image_LICENSE)
            install(FILES ${notice} DESTINATION licenses RENAME SDL2_image-${name})
        endif()
    endforeach()
endif()

# zlib is linked into the program; its licence goes with it when the build
# that made it names the text.
set(TILEBLOOM_ZLIB_LICENSE "" CACHE FILEPATH "The licence text of zlib, which is linked into the program")
if(TILEBLOOM_ZLIB_LICENSE)
    install(FILES ${TILEBLOOM_ZLIB_LICENSE} DESTINATION licenses RENAME zlib.txt)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Tilebloom)
set(CPACK_PACKAGE_VENDOR "The Tilebloom developers")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TILEBLOOM_HOMEPAGE}")
set(CPACK_PACKAGE_FILE_NAME Tilebloom-${PROJECT_VERSION}-win64)
# The files sit at the top of the ZIP; unpacking it into a folder of its own
# (as Windows' "Extract All" does) gives tilebloom.exe with res/ beside it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
