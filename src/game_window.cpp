#include "game_window.h"

#include <SDL_image.h>

#include <cmath>
#include <iostream>

namespace {

// A world coordinate in window pixels, truncated toward zero. Values past
// the range of int saturate instead of overflowing the conversion.
int toWindowPixels(float world)
{
    const float scaled = world * static_cast<float>(kRenderScale);
    if (scaled >= 2147483648.0f) {
        return SDL_MAX_SINT32;
    }
    if (scaled < -2147483648.0f) {
        return SDL_MIN_SINT32;
    }
    if (std::isnan(scaled)) {
        return 0;
    }
    return static_cast<int>(scaled);
}

}  // namespace

GameWindow::GameWindow(const char* title, int width, int height)
    : window(nullptr), renderer(nullptr)
{
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              width, height, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        std::cout << "Window failed to init. Error: " << SDL_GetError() << std::endl;
    }

    // Asked for even without a window, so that both handles always hold
    // what SDL answered; an empty renderer shows up as a failed texture load.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
}

SDL_Texture* GameWindow::loadTextureFile(const char* path)
{
    SDL_Texture* texture = IMG_LoadTexture(renderer, path);
    if (texture == nullptr) {
        std::cout << "Failed to load texture. Error: " << SDL_GetError() << std::endl;
    }
    return texture;
}

void GameWindow::clearFrame()
{
    SDL_RenderClear(renderer);
}

void GameWindow::drawSprite(const Sprite& sprite)
{
    const SDL_Rect source = sprite.getFrame();
    const Vec2f position = sprite.getPosition();
    const SDL_Rect destination{toWindowPixels(position.x), toWindowPixels(position.y),
                               source.w * kRenderScale, source.h * kRenderScale};
    SDL_RenderCopy(renderer, sprite.getTexture(), &source, &destination);
}

void GameWindow::presentFrame()
{
    SDL_RenderPresent(renderer);
}

void GameWindow::destroyWindow()
{
    SDL_DestroyWindow(window);
}
