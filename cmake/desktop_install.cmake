# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Tilebloom installed like a desktop program, by `cmake --install`: the
# program, its tile image under its data folder, a launcher that starts the
# program there (so that it finds res/gfx/grassblock.png from whatever
# folder a desktop starts it in), a desktop entry, icons painted from the
# tile, AppStream metainfo and a manual page.
#
# Two layouts, relative to the install prefix:
#   GNUInstallDirs (the default): the launcher in bin/, the program in
#     libexec/tilebloom/, the tile under share/tilebloom/;
#   Debian's games (TILEBLOOM_INSTALL_GAMES_LAYOUT, which the Debian package
#     uses): the launcher in games/, the program in lib/games/tilebloom/,
#     the tile under share/games/tilebloom/.
# The desktop entry, icons, metainfo and manual page go where desktops look
# for them in either layout: share/applications, share/icons/hicolor,
# share/metainfo and share/man/man6.
include(GNUInstallDirs)

option(TILEBLOOM_INSTALL_GAMES_LAYOUT
       "Install in Debian's layout for games: games/, lib/games/tilebloom/, share/games/tilebloom/" OFF)
# The desktop entry's, icon's and metainfo's name (TILEBLOOM_APP_ID) and the
# project's home page come from cmake/project_identity.cmake.

if(TILEBLOOM_INSTALL_GAMES_LAYOUT)
    set(tilebloom_launcher_dir games)
    set(tilebloom_program_dir lib/games/tilebloom)
    set(tilebloom_data_dir share/games/tilebloom)
else()
    set(tilebloom_launcher_dir ${CMAKE_INSTALL_BINDIR})
    set(tilebloom_program_dir ${CMAKE_INSTALL_LIBEXECDIR}/tilebloom)
    set(tilebloom_data_dir ${CMAKE_INSTALL_DATADIR}/tilebloom)
endif()

# The icons, painted from the tile's pixel map at build time by
# nearest-neighbour scaling, in the hicolor theme's sizes.
set(TILEBLOOM_ICON_SIZES 16 24 32 48 64 128 256)
set(TILEBLOOM_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icons "")
foreach(size IN LISTS TILEBLOOM_ICON_SIZES)
    set(icon ${TILEBLOOM_ICON_DIR}/${size}x${size}/${TILEBLOOM_APP_ID}.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TILEBLOOM_ICON_DIR}/${size}x${size}
        COMMAND paint_tile --size ${size} ${PROJECT_SOURCE_DIR}/tools/grassblock.tile ${icon}
        DEPENDS paint_tile ${PROJECT_SOURCE_DIR}/tools/grassblock.tile
        COMMENT "Painting the ${size}x${size} icon"
        VERBATIM)
    list(APPEND icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tilebloom_icons ALL DEPENDS ${icons})
# Building the program paints them too, so that whatever builds it (the
# default target, or `--target tilebloom` as scripts/run.sh builds) leaves
# all that the install rules below install.
add_dependencies(tilebloom tilebloom_icons)

install(TARGETS tilebloom RUNTIME DESTINATION ${tilebloom_program_dir})
install(FILES ${PROJECT_SOURCE_DIR}/res/gfx/grassblock.png DESTINATION ${tilebloom_data_dir}/res/gfx)

configure_file(${PROJECT_SOURCE_DIR}/desktop/tilebloom.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/desktop/${TILEBLOOM_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/${TILEBLOOM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The launcher, the desktop entry and the manual page name the installed
# paths, so they are written at install time, under the prefix that
# `cmake --install` installs to (--prefix included). What the install step
# needs to know is written in bracket arguments, so that no character of a
# path is taken for CMake syntax.
set(tilebloom_install_settings "")
foreach(name IN ITEMS tilebloom_launcher_dir tilebloom_program_dir tilebloom_data_dir TILEBLOOM_APP_ID
                      PROJECT_VERSION PROJECT_SOURCE_DIR)
    string(APPEND tilebloom_install_settings "set(${name} [==[${${name}}]==])\n")
endforeach()
string(APPEND tilebloom_install_settings
       "set(tilebloom_mandir [==[${CMAKE_INSTALL_MANDIR}]==])\n"
       "set(tilebloom_datarootdir [==[${CMAKE_INSTALL_DATADIR}]==])\n"
       "set(tilebloom_generated_dir [==[${CMAKE_BINARY_DIR}/desktop/installed]==])\n"
       "set(tilebloom_program_name [==[$<TARGET_FILE_NAME:tilebloom>]==])\n")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/desktop/install_settings.cmake CONTENT "${tilebloom_install_settings}")
install(CODE "include([==[${CMAKE_BINARY_DIR}/desktop/install_settings.cmake]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/desktop_install_paths.cmake]==])")
