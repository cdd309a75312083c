// Allocations per frame pass, counted over the whole process (SDL and its
// drivers included) by replacing malloc and operator new: a pass of the
// window object against the same SDL calls made directly, on one renderer.
//
//   allocation_bench IMAGE.png

#include <SDL.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "fakes/renderer_request_log.h"
#include "game_window.h"
#include "sprite.h"
#include "support/allocation_counter.h"

namespace {

// Builds one window, renderer and texture, then runs the same ten-tile frame twice through
// countPasses: once through the window object, once as plain SDL calls. Both passes drain events,
// clear, draw and present, so what SDL and its drivers allocate should appear in both counts, and
// subtracting the second from the first leaves the window object's share.
constexpr int kWarmUpPasses = 100;
constexpr int kCountedPasses = 1000;

AllocationCount countPasses(const std::function<void()>& pass)
{
    // Uncounted passes first, so that buffers and caches filled on early frames do not show up in
    // the counts.
    for (int i = 0; i < kWarmUpPasses; ++i) {
        pass();
    }
    const AllocationCount before = allocationsSoFar();
    for (int i = 0; i < kCountedPasses; ++i) {
        pass();
    }
    const AllocationCount after = allocationsSoFar();
    // The counters run on from process start, so only their difference belongs to the counted
    // passes: 5200 before and 7200 after means 2000, or two per pass.
    return AllocationCount{after.mallocFamily - before.mallocFamily, after.operatorNew - before.operatorNew};
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: allocation_bench IMAGE.png\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "allocation_bench: %s\n", SDL_GetError());
        return 1;
    }
    GameWindow window("Tilebloom", 1280, 720);
    // Read after the window is constructed, since that is when its renderer is requested; the
    // direct pass must draw with this same renderer.
    SDL_Renderer* renderer = lastRendererRequest().result;
    SDL_Texture* texture = window.loadTextureFile(argv[1]);
    SDL_RendererInfo info{};
    if (renderer == nullptr || texture == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) {
        std::fprintf(stderr, "allocation_bench: no renderer or no texture: %s\n", SDL_GetError());
        return 1;
    }

    std::vector<Sprite> sprites;
    for (int i = 0; i < 10; ++i) {
        // World positions, a quarter of the direct pass's pixels: sprite 3 is at x 72, y 100, its
        // counterpart at 288, 400.
        sprites.emplace_back(Vec2f{24.0f * i, 100.0f}, texture);
    }
    const SDL_Rect source{0, 0, 24, 24};
    SDL_Event event;

    const AllocationCount ours = countPasses([&] {
        while (SDL_PollEvent(&event) != 0) {
        }
        window.clearFrame();
        for (const Sprite& sprite : sprites) {
            window.drawSprite(sprite);
        }
        window.presentFrame();
    });
    const AllocationCount direct = countPasses([&] {
        while (SDL_PollEvent(&event) != 0) {
        }
        SDL_RenderClear(renderer);
        for (int i = 0; i < 10; ++i) {
            const SDL_Rect destination{96 * i, 400, 96, 96};
            SDL_RenderCopy(renderer, texture, &source, &destination);
        }
        SDL_RenderPresent(renderer);
    });

    std::printf("Renderer: %s; allocations in %d passes after %d of warm-up, whole process\n\n", info.name,
                kCountedPasses, kWarmUpPasses);
    std::printf("| pass | malloc family | operator new | Tilebloom's own (malloc family) |\n|---|---|---|---|\n");
    // Signed before subtracting, because the window pass may count fewer: 5 against 8 prints -3
    // instead of a huge unsigned number.
    std::printf("| Tilebloom | %llu | %llu | %lld |\n", static_cast<unsigned long long>(ours.mallocFamily),
                static_cast<unsigned long long>(ours.operatorNew),
                static_cast<long long>(ours.mallocFamily) - static_cast<long long>(direct.mallocFamily));
    std::printf("| direct SDL | %llu | %llu | |\n", static_cast<unsigned long long>(direct.mallocFamily),
                static_cast<unsigned long long>(direct.operatorNew));

    window.destroyWindow();
    SDL_Quit();
    return 0;
}
