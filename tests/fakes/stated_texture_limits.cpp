// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "stated_texture_limits.h"

#include <SDL.h>

// Overrides the texture limits in SDL's renderer info while a StatedTextureLimits object lives,
// through one shared record.
extern "C" int __real_SDL_GetRendererInfo(SDL_Renderer* renderer, SDL_RendererInfo* info);

namespace {

struct Limits {
    bool stated = false;
    int maxWidth = 0;
    int maxHeight = 0;
};

Limits& limits()
{
    static Limits instance;
    return instance;
}

}  // namespace

extern "C" int __wrap_SDL_GetRendererInfo(SDL_Renderer* renderer, SDL_RendererInfo* info)
{
    const int result = __real_SDL_GetRendererInfo(renderer, info);
    // A failed query or a null info leaves nothing to alter; otherwise only the two size fields
    // change.
    if (result == 0 && info != nullptr && limits().stated) {
        info->max_texture_width = limits().maxWidth;
        info->max_texture_height = limits().maxHeight;
    }
    return result;
}

StatedTextureLimits::StatedTextureLimits(int maxWidth, int maxHeight)
{
    // Limits are applied at each query, so they also hold for a renderer created before this
    // object.
    limits() = Limits{true, maxWidth, maxHeight};
}

StatedTextureLimits::~StatedTextureLimits()
{
    // Clears stated as well, so SDL's own figures come through again.
    limits() = Limits{};
}
