// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "sprite.h"

// Every sprite shows the 24 by 24 cell at the top-left corner of its
// texture, whatever the size of the image behind it.
Sprite::Sprite(Vec2f position, SDL_Texture* texture)
    : position(position),
      frame{0, 0, 24, 24},
      texture(texture)
{
}

Vec2f Sprite::getPosition() const
{
    return position;
}

SDL_Rect Sprite::getFrame() const
{
    return frame;
}

SDL_Texture* Sprite::getTexture() const
{
    return texture;
}
