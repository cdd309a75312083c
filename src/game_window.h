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
    void presentFrame();

    // Destroys the operating-system window; the renderer is left alone.
    void destroyWindow();

private:
    SDL_Window* window;
    SDL_Renderer* renderer;
};
