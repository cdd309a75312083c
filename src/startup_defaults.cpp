// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "startup_defaults.h"

#include <cstdlib>

void setQuickStartDefaults()
{
#if defined(__unix__) && !defined(__EMSCRIPTEN__) && !defined(__ANDROID__)
    // Xlib's input method, opened by SDL's X11 driver, reads the locale's
    // Compose table (half a megabyte for UTF-8) to turn key sequences such
    // as dead keys into text. Tilebloom takes no text input, and the table
    // changes no key event and no pixel. Named by XCOMPOSEFILE, a file that
    // cannot exist (nothing lies under /dev/null) leaves Xlib with no table
    // at all; an empty one (/dev/null itself) would make xkbcommon, which
    // SDL's Wayland driver asks for a table when the seat has a keyboard,
    // print an error, where a missing one makes it go on to the locale's
    // table without a word. A user's own XCOMPOSEFILE is left as it is. Set
    // before any thread starts and before SDL reads the environment;
    // Tilebloom starts no process that would inherit it.
    setenv("XCOMPOSEFILE", "/dev/null/Compose", 0);
#endif
#ifdef __EMSCRIPTEN__
    // In a web page presentFrame waits for the browser's next frame itself.
    // SDL's own yield to the browser after each present (an Asyncify sleep
    // of no time, when SDL_EMSCRIPTEN_ASYNCIFY is not 0) would only add a
    // task a frame, and it is reached through SDL's table of video driver
    // functions, which the page's Asyncify leaves uninstrumented to stay
    // small (cmake/web_site.cmake).
    setenv("SDL_EMSCRIPTEN_ASYNCIFY", "0", 0);
#endif
}
