// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "silent_decoder.h"

#include <SDL.h>

// Puts one process-wide switch in front of the image loader, turned on and off by the lifetime of
// a SilentDecoderFailure.
extern "C" SDL_Surface* __real_IMG_Load_RW(SDL_RWops* source, int freeSource);

namespace {

bool& failingSilently()
{
    static bool failing = false;
    return failing;
}

}  // namespace

extern "C" SDL_Surface* __wrap_IMG_Load_RW(SDL_RWops* source, int freeSource)
{
    if (failingSilently()) {
        // A nonzero freeSource hands the stream to the loader even when loading fails, so without
        // this close it would leak.
        if (freeSource != 0) {
            SDL_RWclose(source);
        }
        return nullptr;
    }
    return __real_IMG_Load_RW(source, freeSource);
}

SilentDecoderFailure::SilentDecoderFailure()
{
    failingSilently() = true;
}

SilentDecoderFailure::~SilentDecoderFailure()
{
    failingSilently() = false;
}
