// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <SDL.h>

#include <optional>

// Linked with -Wl,--wrap=SDL_RenderCopy: every copy is recorded with the
// rectangles SDL was given, then passed on to SDL unchanged. For what
// pixels cannot show, such as where a tile far off the window was placed.
struct CopyRequest {
    SDL_Texture* texture;
    std::optional<SDL_Rect> source;
    std::optional<SDL_Rect> destination;
};

// The copies recorded since the last forgetCopies.
int copyCount();
CopyRequest lastCopy();
void forgetCopies();
