// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <SDL.h>

#include <string>

// SDL's error text after a call made in the same condition as the
// program's, so that a test expects SDL's own words rather than a copy.
template <typename Call>
std::string errorTextOf(Call call)
{
    SDL_ClearError();
    call();
    return SDL_GetError();
}
