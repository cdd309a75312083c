# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
# Tilebloom as a web page (Emscripten): tilebloom.js, tilebloom.wasm,
# tilebloom.data (the tile image, a copy of res/gfx/grassblock.png that the
# page fetches and puts at the path the program opens) and the page
# index.html that loads them. scripts/package-web.sh builds it.

# The program waits for the browser in presentFrame (EM_ASYNC_JS), which
# needs Asyncify. The page pushes SDL events (a quit request, say) with
# SDL_PushEvent on memory from malloc. The runtime shuts down when main
# returns, so that the page learns main's status (web/main_status.js).
# Emscripten's JavaScript libraries are linked as named, not all of them:
# its own JavaScript SDL (an emulation of SDL 1) defines an SDL_PushEvent
# of its own, which Emscripten 3.1.69 exports in place of SDL2's, so that
# an event pushed through it never reaches the program. SDL2 for the web
# needs WebGL and EGL beside what Emscripten always links. The tile image
# is fetched by web/tile_data.js, not by Emscripten's file packager, whose
# listing of the packed files each Emscripten release writes in its own way.
option(TILEBLOOM_WEB_LEAN "Link the page for size (cmake/web sets it)" OFF)
target_link_options(tilebloom PRIVATE
    -sAUTO_JS_LIBRARIES=0
    -lGL
    -lEGL
    -sASYNCIFY
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web
    "-sEXPORTED_FUNCTIONS=_main,_SDL_PushEvent,_malloc,_free"
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/web/tile_data.js"
    "SHELL:--post-js ${PROJECT_SOURCE_DIR}/web/main_status.js")
if(TILEBLOOM_WEB_LEAN)
    # For size: the only wait that Asyncify must unwind through is reached
    # by direct calls (main, presentFrame, the wait), so calls through
    # pointers are left uninstrumented, and so are SDL's own sleeps, which
    # SDL_EMSCRIPTEN_ASYNCIFY=0 (a start-up default) turns off; Emscripten's
    # small allocator; the
    # JavaScript runtime without what the page never uses: it reads only
    # these members of Module, runs in browsers that have TextDecoder, and
    # neither records GL errors for glGetError beyond the browser's own nor
    # keeps buffers for small uniform uploads.
    target_link_options(tilebloom PRIVATE
        -sASYNCIFY_IGNORE_INDIRECT=1
        "-sASYNCIFY_REMOVE=[SDL_Delay,Emscripten_GLES_SwapWindow,Emscripten_UpdateWindowFramebuffer]"
        -sMALLOC=emmalloc
        "-sINCOMING_MODULE_JS_API=[canvas,print,printErr,onExit,preRun]"
        -sTEXTDECODER=2
        -sDYNAMIC_EXECUTION=0
        -sHTML5_SUPPORT_DEFERRING_USER_SENSITIVE_REQUESTS=0
        -sGL_TRACK_ERRORS=0
        -sGL_POOL_TEMP_BUFFERS=0)
endif()
# The JavaScript through Closure Compiler (Emscripten's --closure 1), the
# compiler that scripts/package-web.sh installs from npm
# (web/closure-compiler/) and names here: Emscripten runs the one of its
# configuration, EM_CLOSURE_COMPILER overriding it, and Debian's (of
# 2013) cannot read Emscripten's JavaScript.
set(TILEBLOOM_WEB_CLOSURE_COMPILER "" CACHE FILEPATH
    "Closure Compiler's command for the page's JavaScript; empty: the JavaScript as Emscripten writes it")
if(TILEBLOOM_WEB_LEAN AND NOT TILEBLOOM_WEB_CLOSURE_COMPILER STREQUAL "")
    if(CMAKE_VERSION VERSION_LESS 3.21)
        message(FATAL_ERROR "Closure Compiler's pass needs CMake 3.21 or later (a linker launcher)")
    endif()
    target_link_options(tilebloom PRIVATE "SHELL:--closure 1")
    set_property(TARGET tilebloom PROPERTY CXX_LINKER_LAUNCHER
                 ${CMAKE_COMMAND} -E env "EM_CLOSURE_COMPILER=${TILEBLOOM_WEB_CLOSURE_COMPILER}")
endif()
if(TILEBLOOM_WEB_LEAN)
    target_sources(tilebloom PRIVATE web/gl_proc_address.cpp)
    target_link_options(tilebloom PRIVATE -Wl,--wrap=eglGetProcAddress)
endif()
set_property(TARGET tilebloom APPEND PROPERTY LINK_DEPENDS
             ${PROJECT_SOURCE_DIR}/web/tile_data.js ${PROJECT_SOURCE_DIR}/web/main_status.js)

# The page and the tile image beside the program's files.
configure_file(web/index.html ${CMAKE_CURRENT_BINARY_DIR}/index.html COPYONLY)
configure_file(res/gfx/grassblock.png ${CMAKE_CURRENT_BINARY_DIR}/tilebloom.data COPYONLY)
