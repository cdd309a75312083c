// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "destroy_log.h"

#include <SDL.h>

// Holds one shared pair of counters, which the wrappers raise before calling SDL and
// forgetDestroyCalls sets back to zero.
extern "C" void __real_SDL_DestroyRenderer(SDL_Renderer* renderer);
extern "C" void __real_SDL_DestroyTexture(SDL_Texture* texture);

namespace {

struct DestroyCalls {
    int renderers = 0;
    int textures = 0;
};

DestroyCalls& calls()
{
    static DestroyCalls log;
    return log;
}

}  // namespace

extern "C" void __wrap_SDL_DestroyRenderer(SDL_Renderer* renderer)
{
    // Counts requests, not successes: a null pointer or a repeated destroy raises the count too.
    ++calls().renderers;
    __real_SDL_DestroyRenderer(renderer);
}

extern "C" void __wrap_SDL_DestroyTexture(SDL_Texture* texture)
{
    ++calls().textures;
    __real_SDL_DestroyTexture(texture);
}

int destroyedRendererCount()
{
    return calls().renderers;
}

int destroyedTextureCount()
{
    return calls().textures;
}

void forgetDestroyCalls()
{
    // The member initialisers of a fresh DestroyCalls supply the zeros for both counts.
    calls() = DestroyCalls{};
}
