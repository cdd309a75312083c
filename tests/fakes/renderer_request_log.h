// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <SDL.h>

// Linked with -Wl,--wrap=SDL_CreateRenderer: every renderer request is
// recorded, then passed on to SDL unchanged.
struct RendererRequest {
    SDL_Window* window;
    int index;
    Uint32 flags;
    SDL_Renderer* result;
};

// The requests recorded since the last forgetRendererRequests.
int rendererRequestCount();
RendererRequest lastRendererRequest();
void forgetRendererRequests();
