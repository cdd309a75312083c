// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// Linked with -Wl,--wrap=IMG_Load_RW: SDL2_image's loader runs as ever, but
// while a SilentDecoderFailure is in scope it fails without setting any
// error text, as SDL2_image's stb loader does on a damaged image.
class SilentDecoderFailure {
public:
    SilentDecoderFailure();
    ~SilentDecoderFailure();
    SilentDecoderFailure(const SilentDecoderFailure&) = delete;
    SilentDecoderFailure& operator=(const SilentDecoderFailure&) = delete;
};
