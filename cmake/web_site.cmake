# Tilebloom as a web page (Emscripten): tilebloom.js, tilebloom.wasm and
# tilebloom.data, the tile image packed at the path the program opens, and
# the page index.html that loads them. scripts/package-web.sh builds it.

# The program waits for the browser in presentFrame (EM_ASYNC_JS), which
# needs Asyncify. The page pushes SDL events (a quit request, say) with
# SDL_PushEvent on memory from malloc. The runtime shuts down when main
# returns, so that the page learns main's status (web/main_status.js).
target_link_options(tilebloom PRIVATE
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
