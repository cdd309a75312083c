// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

/* Forced into every source of SDL's web build.
 *
 * SDL 2.28 and later name the JavaScript library functions that their
 * inline JavaScript calls with EM_JS_DEPS, a macro that Emscripten 3.1.6
 * (Debian 12's) does not have. There the functions that the video code
 * names are part of every runtime, and the others belong to SDL's audio
 * and URL opening, which Tilebloom does not use: the declaration can be
 * empty. */
#include <emscripten/em_js.h>
#ifndef EM_JS_DEPS
#define EM_JS_DEPS(tag, deps)
#endif
