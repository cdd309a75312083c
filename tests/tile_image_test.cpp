// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// The committed tile image is what the project's painter makes of its text
// pixel map, and it is a tile the program can draw.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "support/child_process.h"
#include "support/images.h"
#include "support/scratch_dir.h"

namespace {

const std::filesystem::path kSourceDir = TILEBLOOM_SOURCE_DIR;

TEST(TileImage, IsRepaintedExactlyFromItsPixelMap)
{
    ScratchDir scratch;
    const std::filesystem::path painted = scratch.path() / "grassblock.png";
    // Without --size the painter makes one pixel per map character, so the result has the map's
    // own dimensions.
    ChildProcess painter(ChildProcess::Options{PAINT_TILE_EXE,
                                               {(kSourceDir / "tools/grassblock.tile").string(), painted.string()},
                                               scratch.path(),
                                               {},
                                               {},
                                               /*errorsOnOutput=*/true});
    const auto status = painter.waitForExit(std::chrono::seconds(60));
    // Must come before the status is dereferenced below, as it may hold no value.
    ASSERT_TRUE(status) << "the painter still runs after 60 s";
    // The exit code means something only after a normal exit, so WIFEXITED is tested first.
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << describeWaitStatus(*status) << ": " << painter.readRest(std::chrono::seconds(5));

    SurfacePtr committed(IMG_Load((kSourceDir / "res/gfx/grassblock.png").string().c_str()));
    ASSERT_TRUE(committed) << SDL_GetError();
    SurfacePtr repainted(IMG_Load(painted.string().c_str()));
    ASSERT_TRUE(repainted) << SDL_GetError();
    // Both files are decoded before they are compared, so a difference in PNG compression alone
    // does not matter.
    EXPECT_TRUE(sameImage(repainted.get(), committed.get()));
}

TEST(TileImage, HoldsAnOpaqueTileInItsTopLeftCell)
{
    SurfacePtr loaded(IMG_Load((kSourceDir / "res/gfx/grassblock.png").string().c_str()));
    ASSERT_TRUE(loaded) << SDL_GetError();
    // The loops below read 24 by 24 pixels straight from memory, so a smaller image must stop the
    // test here. A larger one passes, with only its top left cell examined.
    ASSERT_GE(loaded->w, 24);
    ASSERT_GE(loaded->h, 24);
    // RGBA32 puts the bytes in the order R, G, B, A on any byte order, so the alpha of pixel x is
    // at 4 * x + 3, byte 11 for x = 2.
    SurfacePtr image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    ASSERT_TRUE(image) << SDL_GetError();
    for (int y = 0; y < 24; ++y) {
        const Uint8* row = static_cast<const Uint8*>(image->pixels) + std::ptrdiff_t{y} * image->pitch;
        for (int x = 0; x < 24; ++x) {
            ASSERT_EQ(row[4 * x + 3], 255) << "transparent pixel at " << x << "," << y;
        }
    }
}

}  // namespace
