// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "present_probe.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

int runTilebloom(int argc, char* argv[]);

extern "C" void __real_SDL_RenderPresent(SDL_Renderer* renderer);

namespace {

struct PresentProbe {
    int presented = 0;
    int maxPresents = 0;
    bool running = false;
    bool quitPosted = false;
    std::function<bool(int)> watch;
};

PresentProbe& probe()
{
    static PresentProbe instance;
    return instance;
}

// Thrown out of SDL_RenderPresent, through the program's own frame loop
// (C++ code all the way, no C frame in between), back to the run.
struct TooManyPresents {};

}  // namespace

extern "C" void __wrap_SDL_RenderPresent(SDL_Renderer* renderer)
{
    PresentProbe& p = probe();
    if (p.running && p.presented >= p.maxPresents) {
        throw TooManyPresents{};
    }
    __real_SDL_RenderPresent(renderer);
    ++p.presented;
    if (p.running && p.watch && !p.quitPosted && !p.watch(p.presented)) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        p.quitPosted = true;
    }
}

int runTilebloomWatchingPresents(std::function<bool(int presented)> watch, int maxPresents)
{
    PresentProbe& p = probe();
    p.presented = 0;
    p.maxPresents = maxPresents;
    p.quitPosted = false;
    p.watch = std::move(watch);
    p.running = true;
    char name[] = "tilebloom";
    char* argv[] = {name, nullptr};
    int status = -1;
    try {
        status = runTilebloom(1, argv);
    } catch (const TooManyPresents&) {
        const std::string why = "the program presented " + std::to_string(maxPresents) + " frames and went on" +
                                (p.quitPosted ? " after the quit request" : "") + ": stopped";
        // Also on standard error, in case the test is capturing standard output.
        std::fprintf(stderr, "%s\n", why.c_str());
        ADD_FAILURE() << why;
        SDL_Quit();
    }
    p.running = false;
    p.watch = nullptr;
    return status;
}

int presentCount()
{
    return probe().presented;
}
