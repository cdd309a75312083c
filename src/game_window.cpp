// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "game_window.h"

#include <cmath>
#include <cstdio>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "image_file.h"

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

// The largest side of an image that is decoded when the renderer states no
// limit of its own.
constexpr int kFallbackTextureSide = 16384;

// The largest texture the renderer can hold, so that no image is decoded
// that could not become one.
ImageLimits textureLimitsOf(SDL_Renderer* renderer)
{
    ImageLimits limits{kFallbackTextureSide, kFallbackTextureSide};
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        limits.maxWidth = info.max_texture_width > 0 ? info.max_texture_width : kFallbackTextureSide;
        limits.maxHeight = info.max_texture_height > 0 ? info.max_texture_height : kFallbackTextureSide;
    }
    return limits;
}

#ifdef __EMSCRIPTEN__
// In a web page the program suspends here (through Asyncify) until the
// browser runs its next animation frame, so that it draws no more frames
// than the browser shows, and gives the page its events and timers back.
// clang-format off
EM_ASYNC_JS(void, waitForBrowserFrame, (), {
    await new Promise(function(shown) { requestAnimationFrame(shown); });
});
// clang-format on
#endif

}  // namespace

GameWindow::GameWindow(const char* title, int width, int height)
{
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        std::printf("Window failed to init. Error: %s\n", SDL_GetError());
        std::fflush(stdout);
    }

    // Asked for even without a window, so that both handles always hold
    // what SDL answered; an empty renderer shows up as a failed texture load.
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);

#ifndef __EMSCRIPTEN__
    // The window is not resizable, but not every SDL tells every compositor
    // so: SDL 2.26 on Wayland sends an xdg-shell window no size limits, and
    // KWin then offers to maximise and resize it. A minimum and maximum
    // equal to its size is what xdg-shell and X11's size hints read as a
    // window of one size. Set after the renderer, since SDL's OpenGL
    // renderer may make the window anew, and its Wayland driver sends the
    // limits only when they are set. (A page's canvas has no compositor.)
    if (window != nullptr) {
        SDL_SetWindowMinimumSize(window, width, height);
        SDL_SetWindowMaximumSize(window, width, height);
    }
#endif
}

SDL_Texture* GameWindow::loadTextureFile(const char* path)
{
    SDL_Texture* texture = nullptr;
    SDL_Surface* image = readImageFile(path, textureLimitsOf(renderer));
    if (image != nullptr) {
        texture = SDL_CreateTextureFromSurface(renderer, image);
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
        // The tile becomes the window's own icon, which task bars and window
        // lists show where no installed desktop entry names one (a run from
        // the build tree, or a shell that reads the window's icon first).
        // Windows takes the program's icon from its file, at every size,
        // and a page has no window icon. An image larger than the largest
        // installed icon is none: it would make the icon property of an X11
        // window megabytes long.
        constexpr int kMaxWindowIconSide = 256;
        if (texture != nullptr && image->w <= kMaxWindowIconSide && image->h <= kMaxWindowIconSide) {
            SDL_SetWindowIcon(window, image);
        }
#endif
        SDL_FreeSurface(image);
    }
    if (texture == nullptr) {
        std::printf("Failed to load texture. Error: %s\n", SDL_GetError());
        std::fflush(stdout);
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
    const SDL_Rect destination{toWindowPixels(position.x), toWindowPixels(position.y), source.w * kRenderScale,
                               source.h * kRenderScale};
    SDL_RenderCopy(renderer, sprite.getTexture(), &source, &destination);
}

void GameWindow::presentFrame()
{
    SDL_RenderPresent(renderer);
#ifdef __EMSCRIPTEN__
    waitForBrowserFrame();
#endif
}

void GameWindow::destroyWindow()
{
    SDL_DestroyWindow(window);
}
