// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Preloaded into an SDL program (LD_PRELOAD) for the frame-rate benchmark:
// every SDL_RenderPresent is counted by the frame meter (frame_meter.h) once
// it returns.

#include <SDL.h>
#include <dlfcn.h>

#include "frame_meter.h"

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer)
{
    using Present = void (*)(SDL_Renderer*);
    static const auto present = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    present(renderer);
    presented();
}
