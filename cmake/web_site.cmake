# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Tilebloom as a web page (Emscripten): tilebloom.js, tilebloom.wasm and
# tilebloom.data, the tile image packed at the path the program opens, and
# the page index.html that loads them. scripts/package-web.sh builds it.

# The program waits for the browser in presentFrame (EM_ASYNC_JS), which
# needs Asyncify. The page pushes SDL events (a quit request, say) with
# SDL_PushEvent on memory from malloc. The runtime shuts down when main
# returns, so that the page learns main's status (web/main_status.js).
# Emscripten's JavaScript libraries are linked as named, not all of them:
# its own JavaScript SDL (an emulation of SDL 1) defines an SDL_PushEvent
# of its own, which Emscripten 3.1.69 exports in place of SDL2's, so that
# an event pushed through it never reaches the program. SDL2 for the web
# needs WebGL and EGL beside what Emscripten always links.
target_link_options(tilebloom PRIVATE
    -sAUTO_JS_LIBRARIES=0
    -lGL
    -lEGL
    -sASYNCIFY
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web
    "-sEXPORTED_FUNCTIONS=_main,_SDL_PushEvent,_malloc,_free"
    "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/res/gfx/grassblock.png@res/gfx/grassblock.png"
    "SHELL:--post-js ${PROJECT_SOURCE_DIR}/web/main_status.js")
set_property(TARGET tilebloom APPEND PROPERTY LINK_DEPENDS
             ${PROJECT_SOURCE_DIR}/res/gfx/grassblock.png ${PROJECT_SOURCE_DIR}/web/main_status.js)

# The page beside the program's files.
configure_file(web/index.html ${CMAKE_CURRENT_BINARY_DIR}/index.html COPYONLY)
