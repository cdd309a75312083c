// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

// A position in world units. Drawing turns it into window pixels.
struct Vec2f {
    float x;
    float y;
};
