// How the game window reads its image file: opened once, so that what its
// header check read is what gets decoded, and decoded into the colours the
// file holds.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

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

    Uint32 levels() const { return bitDepth == 16 ? 256 : 1u << bitDepth; }
    Uint32 level(int x, int y) const { return static_cast<Uint32>(x + kSide * y) % levels(); }

    // A 16-bit sample repeats its byte, so that it means the same grey to a
    // decoder that keeps the high byte and to one that rounds.
    Uint32 sample(int x, int y) const { return bitDepth == 16 ? level(x, y) * 257 : level(x, y); }

    std::string png() const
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
                    row[2 * x] = static_cast<char>(s >> 8);
                    row[2 * x + 1] = static_cast<char>(s & 0xff);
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
    SurfacePtr asDrawn() const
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

class GreyImageTest : public ImageLoadingTest, public ::testing::WithParamInterface<GreyImage> {
};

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

// The file is opened once for its header check and its decoding: a file put
// in its place between the two cannot slip past the check.
TEST_F(ImageLoadingTest, OpensTheFileOnceWhetherItLoadsOrNot)
{
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } files[] = {
        {"tile.png", pngBytes(makeTileSheet().get()), true},
        {"text.png", "not an image\n", false},
        {"huge.png", pngClaimingSize(60000, 60000), false},
    };

    GameWindow window("Tilebloom", kWindowWidth, kWindowHeight);
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeFile(scratch.path() / file.name, file.bytes);
        const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watcher, 0);
        // Closes are watched too: inotify folds an event into an identical one
        // before it that has not been read, so two opens in a row count once.
        ASSERT_GE(inotify_add_watch(watcher, file.name, IN_OPEN | IN_CLOSE), 0);

        testing::internal::CaptureStdout();
        const bool loaded = window.loadTextureFile(file.name) != nullptr;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(loaded, file.loads);

        int opens = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = read(watcher, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                opens += (event->mask & IN_OPEN) != 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
        close(watcher);
        EXPECT_EQ(opens, 1);
    }
}

}  // namespace
