// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <SDL.h>

#include "game_window.h"

// SDL's video subsystem and the window object as the program makes them,
// with the renderer and texture handles that a benchmark needs to make the
// same SDL calls directly. The renderer is taken from the request log of
// tests/fakes (linked with -Wl,--wrap=SDL_CreateRenderer).
class BenchStage {
public:
    explicit BenchStage(const char* image);
    ~BenchStage();
    BenchStage(const BenchStage&) = delete;
    BenchStage& operator=(const BenchStage&) = delete;

    // Whether the renderer and the texture were made; says why not on
    // standard error, naming the benchmark program.
    bool isReady(const char* program) const;

    int videoStarted;
    GameWindow window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    SDL_RendererInfo info;
};
