// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "desktop_entry.h"

#include <cstdlib>

void nameWindowAfterDesktopEntry()
{
#if defined(__unix__) && !defined(__EMSCRIPTEN__) && !defined(__ANDROID__)
    // SDL2 reads the class from SDL_VIDEO_X11_WMCLASS on X11, and on
    // Wayland from SDL_VIDEO_WAYLAND_WMCLASS and then SDL_VIDEO_X11_WMCLASS;
    // sdl2-compat hands SDL_VIDEO_X11_WMCLASS to SDL3 as SDL_APP_ID when
    // SDL_Init runs. So the one variable names the window on every SDL, and
    // it is set only where the user named none of the three. Set before any
    // thread starts; Tilebloom starts no process that would inherit it.
    if (std::getenv("SDL_VIDEO_X11_WMCLASS") == nullptr && std::getenv("SDL_VIDEO_WAYLAND_WMCLASS") == nullptr &&
        std::getenv("SDL_APP_ID") == nullptr) {
        setenv("SDL_VIDEO_X11_WMCLASS", TILEBLOOM_DESKTOP_ENTRY_ID, 0);
    }
#endif
}
