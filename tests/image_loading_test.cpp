// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// How the game window draws the images it reads: in the colours the file
// holds, and stretched over the square when smaller than the cell.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "game_window.h"
#include "support/images.h"
#include "support/scratch_dir.h"

// These tests run on SDL's dummy video driver with the software renderer,
// which saves every presented frame as a BMP in the working directory.

namespace {

class ImageLoadingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    // Loads the image, draws its tile once at (0, 400) and gives the frame.
    SurfacePtr frameOfTileFrom(const char* path)
    {
        GameWindow window("Tilebloom", kWindowWidth, kWindowHeight);
        testing::internal::CaptureStdout();
        SDL_Texture* texture = window.loadTextureFile(path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        window.clearFrame();
        window.drawSprite(Sprite(Vec2f{0.0f, 100.0f}, texture));
        window.presentFrame();
        const auto frames = savedFrames(scratch.path());
        return frames.empty() ? nullptr : loadFrame(frames.back());
    }

    ScratchDir scratch;
    WorkingDirectory inScratch{scratch.path()};
};

// A grey image of 24 by 24 pixels at a bit depth of 1, 2, 4, 8 or 16, with
// every level the depth holds, and optionally one of them marked as the
// transparent grey.
struct GreyImage {
    int bitDepth;
    bool transparentGrey;

    static constexpr int kSide = 24;
    static constexpr Uint32 kTransparentLevel = 1;

    [[nodiscard]] Uint32 levels() const { return bitDepth == 16 ? 256 : 1u << bitDepth; }
    [[nodiscard]] Uint32 level(int x, int y) const { return static_cast<Uint32>(x + kSide * y) % levels(); }

    // A 16-bit sample repeats its byte, so that it means the same grey to a
    // decoder that keeps the high byte and to one that rounds.
    [[nodiscard]] Uint32 sample(int x, int y) const { return bitDepth == 16 ? level(x, y) * 257 : level(x, y); }

    [[nodiscard]] std::string png() const
    {
        std::string header;
        for (Uint32 side : {Uint32{kSide}, Uint32{kSide}}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                header.push_back(static_cast<char>((side >> shift) & 0xff));
            }
        }
        header += {static_cast<char>(bitDepth), 0, 0, 0, 0};  // grey, no interlace

        std::string rows;
        for (int y = 0; y < kSide; ++y) {
            rows.push_back(0);  // no filter
            std::string row((kSide * bitDepth + 7) / 8, '\0');
            for (int x = 0; x < kSide; ++x) {
                const Uint32 s = sample(x, y);
                if (bitDepth == 16) {
                    const std::size_t at = 2 * static_cast<std::size_t>(x);
                    row[at] = static_cast<char>(s >> 8);
                    row[at + 1] = static_cast<char>(s & 0xff);
                } else {
                    const int bit = x * bitDepth;
                    row[bit / 8] = static_cast<char>(row[bit / 8] | s << (8 - bitDepth - bit % 8));
                }
            }
            rows += row;
        }

        std::vector<PngChunk> chunks{{"IHDR", header}};
        if (transparentGrey) {
            const Uint32 key = bitDepth == 16 ? kTransparentLevel * 257 : kTransparentLevel;
            chunks.push_back({"tRNS", {static_cast<char>(key >> 8), static_cast<char>(key & 0xff)}});
        }
        chunks.push_back({"IDAT", zlibStored(rows)});
        chunks.push_back({"IEND", ""});
        return pngOfChunks(chunks);
    }

    // What the window must show of it: each level as its grey on the scale
    // of 0 to 255, and the transparent grey as the black background.
    [[nodiscard]] SurfacePtr asDrawn() const
    {
        SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 24, SDL_PIXELFORMAT_RGB24));
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const bool clear = transparentGrey && level(x, y) == kTransparentLevel;
                const Uint8 grey = clear ? 0 : static_cast<Uint8>(level(x, y) * 255 / (levels() - 1));
                SDL_Rect pixel{x, y, 1, 1};
                SDL_FillRect(image.get(), &pixel, SDL_MapRGB(image->format, grey, grey, grey));
            }
        }
        return image;
    }
};

void PrintTo(const GreyImage& image, std::ostream* out)
{
    *out << image.bitDepth << "-bit grey" << (image.transparentGrey ? " with a transparent grey" : "");
}

class GreyImageTest : public ImageLoadingTest, public ::testing::WithParamInterface<GreyImage> {};

TEST_P(GreyImageTest, IsDrawnInItsOwnGreys)
{
    writeFile(scratch.path() / "grey.png", GetParam().png());
    const SurfacePtr frame = frameOfTileFrom("grey.png");
    ASSERT_TRUE(frame);
    EXPECT_TRUE(sameImage(frame.get(), expectedFrame(GetParam().asDrawn().get(), {{0, 400}}).get()));
}

INSTANTIATE_TEST_SUITE_P(Depths, GreyImageTest,
                         ::testing::Values(GreyImage{1, false}, GreyImage{1, true}, GreyImage{2, false},
                                           GreyImage{2, true}, GreyImage{4, false}, GreyImage{4, true},
                                           GreyImage{8, false}, GreyImage{8, true}, GreyImage{16, false},
                                           GreyImage{16, true}),
                         [](const ::testing::TestParamInfo<GreyImage>& info) {
                             return std::to_string(info.param.bitDepth) + "Bit" +
                                    (info.param.transparentGrey ? "WithTransparentGrey" : "Opaque");
                         });

// An image smaller than the cell that the sprite's frame asks for: SDL
// clips the source rectangle to the texture and stretches what is left over
// the whole 96 by 96 square, so each pixel becomes a block of 96 / width by
// 96 / height.
TEST_F(ImageLoadingTest, ImageSmallerThanTheCellIsStretchedOverTheWholeSquare)
{
    for (const SDL_Point size : {SDL_Point{16, 16}, SDL_Point{8, 16}, SDL_Point{24, 12}}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        for (const auto& old : savedFrames(scratch.path())) {
            std::filesystem::remove(old);
        }
        const PngFixture fixture{PngColour::Rgb, 8, PngTransparency::None, false, "", size.x, size.y};
        writeFile(scratch.path() / "small.png", fixture.png());
        const SurfacePtr frame = frameOfTileFrom("small.png");
        ASSERT_TRUE(frame);

        const SurfacePtr image = pixelsOf(fixture);
        SurfacePtr expected(SDL_CreateRGBSurfaceWithFormat(0, kWindowWidth, kWindowHeight, 32, SDL_PIXELFORMAT_RGB888));
        SDL_FillRect(expected.get(), nullptr, SDL_MapRGB(expected->format, 0, 0, 0));
        const int blockWidth = 96 / size.x;
        const int blockHeight = 96 / size.y;
        for (int y = 0; y < size.y; ++y) {
            const Uint8* row = static_cast<const Uint8*>(image->pixels) + std::ptrdiff_t{y} * image->pitch;
            for (int x = 0; x < size.x; ++x) {
                SDL_Rect block{x * blockWidth, 400 + y * blockHeight, blockWidth, blockHeight};
                const Uint8* pixel = row + 4 * std::ptrdiff_t{x};
                SDL_FillRect(expected.get(), &block, SDL_MapRGB(expected->format, pixel[0], pixel[1], pixel[2]));
            }
        }
        EXPECT_TRUE(sameImage(frame.get(), expected.get()));
    }
}

}  // namespace
