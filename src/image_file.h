// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <SDL.h>

// The largest image, in pixels per side, that may be decoded: the largest
// texture the renderer can hold.
struct ImageLimits {
    int maxWidth;
    int maxHeight;
};

// Reads the PNG file at `path` into a new surface in the colours and the
// transparency the file holds. The file is opened once, and only if it is
// a regular file. Gives an empty handle when it cannot be read, with SDL's
// error text saying why: the file is missing or not a regular file, it is
// not a PNG, its header claims more pixels than the limits, its chunks are
// damaged, or the decoder refused it. The caller frees the surface.
SDL_Surface* readImageFile(const char* path, ImageLimits limits);

// The same for a PNG that is already open, read from its first byte; `name`
// names it in the reasons. The source is left open.
SDL_Surface* readImage(SDL_RWops* source, const char* name, ImageLimits limits);
