// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// Linked with -Wl,--wrap=SDL_GetRendererInfo: SDL's answer is passed on,
// but while a StatedTextureLimits is in scope the largest texture it gives
// is the one stated here, as a GPU renderer states its own. (The renderers
// of the tests state none.)
class StatedTextureLimits {
public:
    StatedTextureLimits(int maxWidth, int maxHeight);
    ~StatedTextureLimits();
    StatedTextureLimits(const StatedTextureLimits&) = delete;
    StatedTextureLimits& operator=(const StatedTextureLimits&) = delete;
};
