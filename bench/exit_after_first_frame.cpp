// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Preloaded into a program (LD_PRELOAD) to end it right after its first
// presented frame, so that timing the whole process times its start-up:
// from process start to the first frame on the window.

#include <SDL.h>
#include <dlfcn.h>

#include "first_present.h"

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer)
{
    using Present = void (*)(SDL_Renderer*);
    const auto present = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    present(renderer);
    endAtFirstPresent();
}
