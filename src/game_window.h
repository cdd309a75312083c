// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#pragma once

#include <SDL.h>

#include "sprite.h"

// World units to window pixels.
constexpr int kRenderScale = 4;

// The game's window and the accelerated renderer that draws into it.
// Failures are reported on standard output and never stop the program:
// each handle keeps whatever SDL gave, empty or not.
class GameWindow {
public:
    GameWindow(const char* title, int width, int height);

    // Gives a new texture of this window's renderer from a PNG file, or an
    // empty handle when the file cannot be made into one: also when it is
    // not a regular file, not a PNG, its header claims more pixels than a
    // texture can hold, or its chunks are damaged (see image_file.h). The
    // renderer owns the texture.
    SDL_Texture* loadTextureFile(const char* path);

    void clearFrame();
    void drawSprite(const Sprite& sprite);
    // Shows the frame drawn. In a web page it then waits for the browser's
    // next frame; elsewhere it returns at once.
    void presentFrame();

    // Destroys the operating-system window and asks SDL to destroy nothing
    // else. (SDL 2.32 and later, and SDL3, take the window's renderer and its
    // textures with it; earlier SDL leaves them until it shuts down.)
    void destroyWindow();

private:
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};
