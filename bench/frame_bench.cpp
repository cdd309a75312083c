// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// What Tilebloom's own code costs next to the SDL calls it makes: a frame
// pass of the window object against the same SDL calls made directly, and
// drawSprite against SDL_RenderCopy for growing numbers of sprites, on one
// renderer in one process. Prints Google Benchmark's table, then the ratios
// of the medians.
//
//   frame_bench IMAGE.png [benchmark flags]
//
// The renderer is whatever SDL gives the window: run it with
// SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software for the software
// renderer, or on a display for the accelerated one.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_stage.h"
#include "game_window.h"
#include "sprite.h"

namespace {

const std::vector<int> kSpriteCounts{10, 100, 1000, 10000};

// Tiles as sprites and as the rectangles that drawing them comes to.
struct Scene {
    std::vector<Sprite> sprites;
    std::vector<SDL_Rect> destinations;
};

// `count` tiles edge to edge, ten to a row, from world y `top` down; rows
// past the seventh start again at the top, so that every tile is drawn
// inside the window.
Scene makeScene(int count, float top, SDL_Texture* texture)
{
    Scene scene;
    scene.sprites.reserve(count);
    scene.destinations.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int column = i % 10;
        const int row = (i / 10) % 7;
        scene.sprites.emplace_back(Vec2f{24.0f * column, top + 24.0f * row}, texture);
        scene.destinations.push_back(SDL_Rect{96 * column, static_cast<int>(4 * top) + 96 * row, 96, 96});
    }
    return scene;
}

void finishDrawing(SDL_Renderer* renderer)
{
    SDL_RenderFlush(renderer);
    const SDL_Rect onePixel{0, 0, 1, 1};
    Uint32 pixel = 0;
    SDL_RenderReadPixels(renderer, &onePixel, SDL_PIXELFORMAT_ARGB8888, &pixel, sizeof pixel);
    benchmark::DoNotOptimize(pixel);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medianNs[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    double median(const std::string& name) const
    {
        const auto found = medianNs.find(name);
        return found == medianNs.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> medianNs;
};

}  // namespace

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_bench IMAGE.png [benchmark flags]\n");
        return 2;
    }
    BenchStage bench(argv[1]);
    if (!bench.isReady("frame_bench")) {
        return 1;
    }
    GameWindow& window = bench.window;
    SDL_Renderer* renderer = bench.renderer;
    SDL_Texture* texture = bench.texture;

    const Scene frame = makeScene(10, 100.0f, texture);  // the program's own row
    const SDL_Rect source{0, 0, 24, 24};

    benchmark::RegisterBenchmark("frame/Tilebloom", [&](benchmark::State& state) {
        for (auto _ : state) {
            window.clearFrame();
            for (const Sprite& sprite : frame.sprites) {
                window.drawSprite(sprite);
            }
            window.presentFrame();
        }
    });
    benchmark::RegisterBenchmark("frame/SDL", [&](benchmark::State& state) {
        for (auto _ : state) {
            SDL_RenderClear(renderer);
            for (const SDL_Rect& destination : frame.destinations) {
                SDL_RenderCopy(renderer, texture, &source, &destination);
            }
            SDL_RenderPresent(renderer);
        }
    });

    std::vector<Scene> scenes;
    scenes.reserve(kSpriteCounts.size());
    for (int count : kSpriteCounts) {
        const Scene& scene = scenes.emplace_back(makeScene(count, 0.0f, texture));
        // Every iteration ends with the renderer's work done: flushed, and one
        // pixel read back, which waits for the copies. Otherwise a batching
        // or GPU renderer would queue them, and the next benchmark would pay.
        benchmark::RegisterBenchmark(("sprites/Tilebloom/" + std::to_string(count)).c_str(),
                                     [&window, &scene, renderer](benchmark::State& state) {
                                         for (auto _ : state) {
                                             for (const Sprite& sprite : scene.sprites) {
                                                 window.drawSprite(sprite);
                                             }
                                             finishDrawing(renderer);
                                         }
                                         state.SetItemsProcessed(state.iterations() * scene.sprites.size());
                                     });
        benchmark::RegisterBenchmark(("sprites/SDL/" + std::to_string(count)).c_str(),
                                     [&scene, renderer, texture, source](benchmark::State& state) {
                                         for (auto _ : state) {
                                             for (const SDL_Rect& destination : scene.destinations) {
                                                 SDL_RenderCopy(renderer, texture, &source, &destination);
                                             }
                                             finishDrawing(renderer);
                                         }
                                         state.SetItemsProcessed(state.iterations() * scene.destinations.size());
                                     });
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRenderer: %s (medians; ratio = Tilebloom / direct SDL)\n\n", bench.info.name);
    std::printf("| measure | Tilebloom | direct SDL | ratio |\n|---|---|---|---|\n");
    // Only the measures that ran (--benchmark_filter) have a row.
    const double tilebloomFrame = reporter.median("frame/Tilebloom");
    const double sdlFrame = reporter.median("frame/SDL");
    if (sdlFrame > 0) {
        std::printf("| frame pass, 10 sprites | %.1f us | %.1f us | %.3f |\n", tilebloomFrame / 1000, sdlFrame / 1000,
                    tilebloomFrame / sdlFrame);
    }
    for (int count : kSpriteCounts) {
        const double ours = reporter.median("sprites/Tilebloom/" + std::to_string(count));
        const double theirs = reporter.median("sprites/SDL/" + std::to_string(count));
        if (theirs > 0) {
            std::printf("| %d sprites drawn | %.1f ns/sprite | %.1f ns/sprite | %.3f |\n", count, ours / count,
                        theirs / count, ours / theirs);
        }
    }

    benchmark::Shutdown();
    return 0;
}
