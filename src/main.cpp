// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <vector>

#include "desktop_entry.h"
#include "game_window.h"
#include "process_guards.h"
#include "sprite.h"
#include "startup_defaults.h"
#include "vec2f.h"

int main([[maybe_unused]] int argc, [[maybe_unused]] char* argv[])
{
    // Before SDL starts: the window must not depend on the streams the
    // program was given, nor appear where nobody can see it.
    openClosedStandardStreams();
    ignoreBrokenPipes();
    leaveHeadlessVideoDriversOutOfSdlsChoice();
    // Defaults that bring the first frame sooner, and the window named after
    // the desktop entry; the user's settings win.
    setQuickStartDefaults();
    nameWindowAfterDesktopEntry();

    // Start-up. A failure is reported and start-up goes on regardless:
    // whatever fails later reports itself in turn. Each line is flushed at
    // once, so that it is seen while the window runs. (C stdio rather than
    // iostreams: their start-up alone adds half a megabyte of memory.)
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("HEY.. SDL_Init HAS FAILED. SDL_ERROR: %s\n", SDL_GetError());
        std::fflush(stdout);
    }
    if (IMG_Init(IMG_INIT_PNG) == 0) {
        std::printf("IMG_Init has failed. Error: %s\n", SDL_GetError());
        std::fflush(stdout);
    }

    GameWindow window("Tilebloom", 1280, 720);
    SDL_Texture* grassTexture = window.loadTextureFile("res/gfx/grassblock.png");

    // The scene: ten tiles edge to edge in one row, all from the one texture.
    // The list is made once and never changes, so a frame draws from it by
    // reference without allocating or copying.
    // clang-format off
    const std::vector<Sprite> sprites{
        Sprite(Vec2f{0.0f, 100.0f}, grassTexture),
        Sprite(Vec2f{24.0f, 100.0f}, grassTexture),
        Sprite(Vec2f{48.0f, 100.0f}, grassTexture),
        Sprite(Vec2f{72.0f, 100.0f}, grassTexture),
        Sprite(Vec2f{96.0f, 100.0f}, grassTexture),
        Sprite(Vec2f{120.0f, 100.0f}, grassTexture),
        Sprite(Vec2f{144.0f, 100.0f}, grassTexture),
        Sprite(Vec2f{168.0f, 100.0f}, grassTexture),
        Sprite(Vec2f{192.0f, 100.0f}, grassTexture),
        Sprite(Vec2f{216.0f, 100.0f}, grassTexture),
    };
    // clang-format on

    // Frame loop, as fast as the renderer presents. The whole event queue is
    // drained each pass; a quit request ends the loop only after the frame
    // of that pass has been presented.
    SDL_Event event;
    bool running = true;
    do {
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                running = false;
            }
        }

        window.clearFrame();
        for (const Sprite& sprite : sprites) {
            window.drawSprite(sprite);
        }
        window.presentFrame();
    } while (running);

    // Shutdown. The program destroys neither the texture nor the renderer:
    // SDL takes them with the window or at its shutdown, by its version.
    window.destroyWindow();
    SDL_Quit();
    return 0;
}
