// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// A pass of the program's frame loop allocates nothing of its own: counted
// over the whole process, SDL included, for a thousand passes after
// warm-up, it allocates exactly what the same pass made by direct SDL calls
// allocates on the same SDL. That is nothing on SDL2; SDL3 (under
// sdl2-compat) sets a window property on every present, which allocates.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <optional>

#include "fakes/present_probe.h"
#include "support/allocation_counter.h"
#include "support/images.h"
#include "support/scratch_dir.h"

namespace {

constexpr int kWarmUpFrames = 100;
constexpr int kCountedFrames = 1000;

AllocationCount difference(const AllocationCount& after, const AllocationCount& before)
{
    return AllocationCount{after.mallocFamily - before.mallocFamily, after.operatorNew - before.operatorNew};
}

// The program's frame loop, run by its own main.
std::optional<AllocationCount> programPasses()
{
    std::optional<AllocationCount> before;
    std::optional<AllocationCount> after;
    const int status = runTilebloomWatchingPresents(
        [&](int presented) {
            if (presented == kWarmUpFrames) {
                before = allocationsSoFar();
            } else if (presented == kWarmUpFrames + kCountedFrames) {
                after = allocationsSoFar();
                return false;
            }
            return true;
        },
        kWarmUpFrames + kCountedFrames + 10);
    EXPECT_EQ(status, 0);
    // The counter itself is live: start-up allocates.
    EXPECT_GT(before ? before->mallocFamily : 0, 0u);
    if (!before || !after) {
        return std::nullopt;
    }
    return difference(*after, *before);
}

// The same SDL calls with the same arguments, made directly: the window and
// renderer as the program asks for them, then its pass (drain the events,
// clear, ten copies, present).
std::optional<AllocationCount> directSdlPasses()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || IMG_Init(IMG_INIT_PNG) == 0) {
        ADD_FAILURE() << SDL_GetError();
        return std::nullopt;
    }
    SDL_Window* window = SDL_CreateWindow("Tilebloom", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720,
                                          SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    SDL_Texture* texture = IMG_LoadTexture(renderer, "res/gfx/grassblock.png");
    if (texture == nullptr) {
        ADD_FAILURE() << SDL_GetError();
        SDL_Quit();
        return std::nullopt;
    }
    SDL_Event event;
    const SDL_Rect source{0, 0, 24, 24};
    auto pass = [&] {
        while (SDL_PollEvent(&event) != 0) {
        }
        SDL_RenderClear(renderer);
        for (int i = 0; i < 10; ++i) {
            const SDL_Rect destination{96 * i, 400, 96, 96};
            SDL_RenderCopy(renderer, texture, &source, &destination);
        }
        SDL_RenderPresent(renderer);
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        pass();
    }
    const AllocationCount before = allocationsSoFar();
    for (int i = 0; i < kCountedFrames; ++i) {
        pass();
    }
    const AllocationCount after = allocationsSoFar();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return difference(after, before);
}

TEST(FrameLoopAllocations, AThousandPassesAllocateOnlyWhatTheSameSdlCallsDo)
{
    ScratchDir scratch;
    WorkingDirectory inScratch(scratch.path());
    installTileSheet(scratch.path());

    const std::optional<AllocationCount> program = programPasses();
    const std::optional<AllocationCount> direct = directSdlPasses();
    ASSERT_TRUE(program && direct);
    EXPECT_EQ(program->mallocFamily, direct->mallocFamily)
        << "malloc-family calls in " << kCountedFrames << " passes of the program, against direct SDL calls";
    EXPECT_EQ(program->operatorNew, direct->operatorNew)
        << "operator new calls in " << kCountedFrames << " passes of the program, against direct SDL calls";
    // No SDL allocates with operator new; only C++ code of the program could.
    EXPECT_EQ(program->operatorNew, 0u);
}

}  // namespace
