// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib
//
// The lean web page links SDL's calls of eglGetProcAddress to this function
// instead (-Wl,--wrap=eglGetProcAddress, cmake/web_site.cmake). Emscripten's
// own eglGetProcAddress looks a GL function up by its name in a table of
// every GL function that WebGL has: linking it brings the whole table, and
// the JavaScript of each of those functions, into the page. Nothing the
// page runs needs a function looked up: SDL for the page is built so that
// its OpenGL ES 2 renderer calls the GL functions it uses directly
// (cmake/web/CMakeLists.txt), and SDL's EGL code, the one caller left, takes
// a function it cannot find as an extension the browser lacks.

extern "C" void* __wrap_eglGetProcAddress(const char* /*name*/)
{
    return nullptr;
}
