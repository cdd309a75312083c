// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Linked into a test build of the program with -Wl,--wrap=IMG_Init: PNG
// support is refused the way SDL2_image refuses it, with a zero result and
// an error text, and nothing is started.
#include <SDL.h>

extern "C" int __wrap_IMG_Init(int flags)
{
    (void)flags;
    SDL_SetError("PNG support refused by the test build");
    return 0;
}
