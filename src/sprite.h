// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <SDL.h>

#include "vec2f.h"

// A drawable record: where a thing stands in the world and which cell of
// which texture shows it. The texture is held, never owned: it belongs to
// the renderer that made it.
class Sprite {
public:
    Sprite(Vec2f position, SDL_Texture* texture);

    [[nodiscard]] Vec2f getPosition() const;
    [[nodiscard]] SDL_Rect getFrame() const;
    [[nodiscard]] SDL_Texture* getTexture() const;

private:
    Vec2f position;
    SDL_Rect frame;
    SDL_Texture* texture;
};
