// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// One frame pass of the window object against the same SDL calls made
// directly, on one renderer: the allocations of each, counted over the
// whole process (SDL and its drivers included) by replacing malloc and
// operator new. Run under callgrind, the two pass functions also give the
// instructions of each pass (bench/instructions.py).
//
//   pass_bench IMAGE.png

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "bench_stage.h"
#include "game_window.h"
#include "sprite.h"
#include "support/allocation_counter.h"

namespace {

constexpr int kWarmUpPasses = 100;
constexpr int kCountedPasses = 1000;

struct Stage {
    GameWindow& window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    std::vector<Sprite> sprites;
    SDL_Event event;
};

// A pass of the program's frame loop.
__attribute__((noinline)) void tilebloomPass(Stage& stage)
{
    while (SDL_PollEvent(&stage.event) != 0) {
    }
    stage.window.clearFrame();
    for (const Sprite& sprite : stage.sprites) {
        stage.window.drawSprite(sprite);
    }
    stage.window.presentFrame();
}

// The same SDL calls with the same arguments, made directly.
__attribute__((noinline)) void directSdlPass(Stage& stage)
{
    while (SDL_PollEvent(&stage.event) != 0) {
    }
    SDL_RenderClear(stage.renderer);
    const SDL_Rect source{0, 0, 24, 24};
    for (int i = 0; i < 10; ++i) {
        const SDL_Rect destination{96 * i, 400, 96, 96};
        SDL_RenderCopy(stage.renderer, stage.texture, &source, &destination);
    }
    SDL_RenderPresent(stage.renderer);
}

AllocationCount countPasses(void (*pass)(Stage&), Stage& stage)
{
    for (int i = 0; i < kWarmUpPasses; ++i) {
        pass(stage);
    }
    const AllocationCount before = allocationsSoFar();
    for (int i = 0; i < kCountedPasses; ++i) {
        pass(stage);
    }
    const AllocationCount after = allocationsSoFar();
    return AllocationCount{after.mallocFamily - before.mallocFamily, after.operatorNew - before.operatorNew};
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pass_bench IMAGE.png\n");
        return 2;
    }
    BenchStage bench(argv[1]);
    if (!bench.isReady("pass_bench")) {
        return 1;
    }
    Stage stage{bench.window, bench.renderer, bench.texture, {}, {}};
    for (int i = 0; i < 10; ++i) {
        stage.sprites.emplace_back(Vec2f{24.0f * i, 100.0f}, stage.texture);
    }

    const AllocationCount ours = countPasses(tilebloomPass, stage);
    const AllocationCount direct = countPasses(directSdlPass, stage);

    std::printf("Renderer: %s; allocations in %d passes after %d of warm-up, whole process\n\n", bench.info.name,
                kCountedPasses, kWarmUpPasses);
    std::printf("| pass | malloc family | operator new | Tilebloom's own (malloc family) |\n|---|---|---|---|\n");
    std::printf("| Tilebloom | %llu | %llu | %lld |\n", static_cast<unsigned long long>(ours.mallocFamily),
                static_cast<unsigned long long>(ours.operatorNew),
                static_cast<long long>(ours.mallocFamily) - static_cast<long long>(direct.mallocFamily));
    std::printf("| direct SDL | %llu | %llu | |\n", static_cast<unsigned long long>(direct.mallocFamily),
                static_cast<unsigned long long>(direct.operatorNew));
    return 0;
}
