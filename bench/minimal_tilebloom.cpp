// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// The baseline for start-up and memory: the scene's SDL calls, in
// Tilebloom's order, written straight into main with no classes and no
// diagnostics, and nothing that Tilebloom adds for a desktop (its start-up
// defaults and guards, the window's size limits and icon), so that what
// those cost shows against it.

#include <SDL.h>
#include <SDL_image.h>

int main([[maybe_unused]] int argc, [[maybe_unused]] char* argv[])
{
    SDL_Init(SDL_INIT_VIDEO);
    IMG_Init(IMG_INIT_PNG);
    SDL_Window* window = SDL_CreateWindow("Tilebloom", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720,
                                          SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    SDL_Texture* texture = IMG_LoadTexture(renderer, "res/gfx/grassblock.png");

    const SDL_Rect source{0, 0, 24, 24};
    SDL_Event event;
    bool running = true;
    do {
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                running = false;
            }
        }
        SDL_RenderClear(renderer);
        for (int i = 0; i < 10; ++i) {
            const SDL_Rect destination{96 * i, 400, 96, 96};
            SDL_RenderCopy(renderer, texture, &source, &destination);
        }
        SDL_RenderPresent(renderer);
    } while (running);

    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
