// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "bench_stage.h"

#include <cstdio>

#include "fakes/renderer_request_log.h"

// Members initialise in the order the class declares them, and each needs the one before: video,
// the window, the renderer its construction requested, then the texture.
BenchStage::BenchStage(const char* image)
    : videoStarted(SDL_Init(SDL_INIT_VIDEO)),
      window("Tilebloom", 1280, 720),
      renderer(lastRendererRequest().result),
      texture(window.loadTextureFile(image)),
      info{}
{
    if (renderer != nullptr) {
        SDL_GetRendererInfo(renderer, &info);
    }
}

BenchStage::~BenchStage()
{
    // Called explicitly because the window member's own destructor runs only after this body, when
    // SDL has already quit.
    window.destroyWindow();
    SDL_Quit();
}

bool BenchStage::isReady(const char* program) const
{
    if (videoStarted != 0 || renderer == nullptr || texture == nullptr) {
        std::fprintf(stderr, "%s: no renderer or no texture: %s\n", program, SDL_GetError());
        return false;
    }
    return true;
}
