// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Linked into a test build of the program with -Wl,--wrap=SDL_Init: SDL
// starts as asked, but the start is reported as failed, with an error text,
// the way SDL reports a failure. Every later step of start-up then succeeds,
// so the start-up line is the only line of the run.
#include <SDL.h>

extern "C" int __real_SDL_Init(Uint32 flags);

extern "C" int __wrap_SDL_Init(Uint32 flags)
{
    __real_SDL_Init(flags);
    return SDL_SetError("video start refused by the test build");
}
