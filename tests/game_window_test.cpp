// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

#include "game_window.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fakes/copy_log.h"
#include "fakes/destroy_log.h"
#include "fakes/renderer_request_log.h"
#include "fakes/stated_texture_limits.h"
#include "support/images.h"
#include "support/scratch_dir.h"
#include "support/sdl_error.h"
#include "support/written_output.h"

// These tests run on SDL's dummy video driver with the software renderer,
// which saves every presented frame as a BMP in the working directory.

namespace {

const std::string kTextureFailure = "Failed to load texture. Error: ";
constexpr SDL_Rect kTopLeftCell{0, 0, 24, 24};

class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sheet = makeTileSheet();
        savePng(sheet.get(), scratch.path() / "sheet.png");
        forgetRendererRequests();
        forgetCopies();
    }
    void TearDown() override { SDL_Quit(); }

    // The frame that the last presentFrame put on the window.
    SurfacePtr lastFrame()
    {
        const auto frames = savedFrames(scratch.path());
        if (frames.empty()) {
            ADD_FAILURE() << "no frame was presented";
            return nullptr;
        }
        return loadFrame(frames.back());
    }

    ScratchDir scratch;
    WorkingDirectory inScratch{scratch.path()};
    SurfacePtr sheet;
};

TEST_F(GameWindowTest, AsksForAnAcceleratedRendererWithoutVsyncForItsWindow)
{
    GameWindow window("Tilebloom", 1280, 720);
    ASSERT_EQ(rendererRequestCount(), 1);
    const RendererRequest request = lastRendererRequest();
    EXPECT_NE(request.window, nullptr);
    EXPECT_EQ(request.index, -1);
    EXPECT_EQ(request.flags, static_cast<Uint32>(SDL_RENDERER_ACCELERATED));
    EXPECT_NE(request.result, nullptr) << "SDL_RENDER_DRIVER=software should satisfy the request here";

    SDL_Window* made = request.window;
    EXPECT_STREQ(SDL_GetWindowTitle(made), "Tilebloom");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(made, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    const Uint32 flags = SDL_GetWindowFlags(made);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(flags & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS));
}

struct Placement {
    Vec2f position;
    SDL_Point corner;  // top-left corner of the drawn square, in window pixels
    std::string name;  // when the corner does not name the case
};

void PrintTo(const Placement& p, std::ostream* out)
{
    *out << "(" << p.position.x << ", " << p.position.y << ") at (" << p.corner.x << ", " << p.corner.y << ")";
}

// Positions are scaled by four and truncated toward zero: 10.8 gives 10 and
// -5.2 gives -5, where rounding would give 11 and flooring -6. A scaled
// position past the range of int saturates at its end, and NaN gives 0.
// What falls off the window cannot be seen, so the destination that SDL was
// given is checked as well as the pixels.
class DrawSpriteTest : public GameWindowTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(DrawSpriteTest, DrawsTheTopLeftCellFourTimesEnlargedAtTheScaledPosition)
{
    GameWindow window("Tilebloom", 1280, 720);
    SDL_Texture* texture = window.loadTextureFile("sheet.png");
    ASSERT_NE(texture, nullptr);

    window.clearFrame();
    window.drawSprite(Sprite(GetParam().position, texture));
    window.presentFrame();

    const SDL_Point corner = GetParam().corner;
    ASSERT_EQ(copyCount(), 1);
    const CopyRequest copy = lastCopy();
    EXPECT_EQ(copy.texture, texture);
    ASSERT_TRUE(copy.source && copy.destination) << "both rectangles must be passed";
    EXPECT_TRUE(SDL_RectEquals(&*copy.source, &kTopLeftCell));
    const SDL_Rect expected{corner.x, corner.y, 96, 96};
    EXPECT_TRUE(SDL_RectEquals(&*copy.destination, &expected))
        << "destination {" << copy.destination->x << ", " << copy.destination->y << ", " << copy.destination->w << ", "
        << copy.destination->h << "}";

    const bool onWindow = corner.x > -96 && corner.x < kWindowWidth && corner.y > -96 && corner.y < kWindowHeight;
    const std::vector<SDL_Point> drawn = onWindow ? std::vector<SDL_Point>{corner} : std::vector<SDL_Point>{};
    EXPECT_TRUE(sameImage(lastFrame().get(), expectedFrame(sheet.get(), drawn).get()));
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// clang-format off
INSTANTIATE_TEST_SUITE_P(Positions, DrawSpriteTest,
                         ::testing::Values(Placement{{0.0f, 100.0f}, {0, 400}, ""},
                                           Placement{{24.0f, 100.0f}, {96, 400}, ""},
                                           Placement{{216.0f, 100.0f}, {864, 400}, ""},
                                           Placement{{2.7f, -1.3f}, {10, -5}, ""},
                                           Placement{{-2.7f, 1.3f}, {-10, 5}, ""},
                                           Placement{{319.9f, 179.9f}, {1279, 719}, ""},
                                           Placement{{-30.0f, 100.0f}, {-120, 400}, ""},
                                           // NaN gives 0: the tile at the window's left or top edge.
                                           Placement{{kNaN, 100.0f}, {0, 400}, "NaNXAtTheLeftEdge"},
                                           Placement{{24.0f, kNaN}, {96, 0}, "NaNYAtTheTopEdge"},
                                           Placement{{kNaN, kNaN}, {0, 0}, "NaNBothAtTheCorner"},
                                           // Saturation at both ends, and the last values inside.
                                           Placement{{1e30f, 100.0f}, {INT_MAX, 400}, "HugeXAtIntMax"},
                                           Placement{{-1e30f, 100.0f}, {INT_MIN, 400}, "HugeNegativeXAtIntMin"},
                                           Placement{{kInfinity, 100.0f}, {INT_MAX, 400}, "InfiniteXAtIntMax"},
                                           Placement{{-kInfinity, 100.0f}, {INT_MIN, 400}, "NegativeInfiniteXAtIntMin"},
                                           Placement{{24.0f, 1e30f}, {96, INT_MAX}, "HugeYAtIntMax"},
                                           Placement{{24.0f, -kInfinity}, {96, INT_MIN}, "NegativeInfiniteYAtIntMin"},
                                           Placement{{536870880.0f, 100.0f}, {2147483520, 400}, "LargestXBelowIntMax"},
                                           Placement{{536870912.0f, 100.0f}, {INT_MAX, 400}, "XOneAboveIntMax"},
                                           Placement{{-536870912.0f, 100.0f}, {INT_MIN, 400}, "XExactlyIntMin"},
                                           Placement{{-536870976.0f, 100.0f}, {INT_MIN, 400}, "XBelowIntMin"}),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             if (!info.param.name.empty()) {
                                 return info.param.name;
                             }
                             std::string name = "At_" + std::to_string(info.param.corner.x) + "_" +
                                                std::to_string(info.param.corner.y);
                             std::replace(name.begin(), name.end(), '-', 'm');
                             return name;
                         });
// clang-format on

// Each frame starts from the cleared background: nothing of the last frame
// is left where a tile has moved away.
TEST_F(GameWindowTest, EveryFrameStartsFromTheClearedBackground)
{
    GameWindow window("Tilebloom", 1280, 720);
    SDL_Texture* texture = window.loadTextureFile("sheet.png");
    ASSERT_NE(texture, nullptr);

    const std::vector<std::vector<Vec2f>> frames{{{0.0f, 100.0f}, {216.0f, 100.0f}}, {{30.0f, 110.0f}}, {}};
    const std::vector<std::vector<SDL_Point>> expected{{{0, 400}, {864, 400}}, {{120, 440}}, {}};
    for (const auto& positions : frames) {
        window.clearFrame();
        for (const Vec2f& position : positions) {
            window.drawSprite(Sprite(position, texture));
        }
        window.presentFrame();
    }

    const auto saved = savedFrames(scratch.path());
    ASSERT_EQ(saved.size(), expected.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_TRUE(sameImage(loadFrame(saved[i]).get(), expectedFrame(sheet.get(), expected[i]).get()))
            << "frame " << i + 1;
    }
}

TEST_F(GameWindowTest, SpriteWithoutTextureDrawsNothingAndTheOthersStillDraw)
{
    GameWindow window("Tilebloom", 1280, 720);
    SDL_Texture* texture = window.loadTextureFile("sheet.png");
    ASSERT_NE(texture, nullptr);

    testing::internal::CaptureStdout();
    window.clearFrame();
    window.drawSprite(Sprite(Vec2f{0.0f, 100.0f}, nullptr));
    window.drawSprite(Sprite(Vec2f{24.0f, 100.0f}, texture));
    window.drawSprite(Sprite(Vec2f{48.0f, 100.0f}, nullptr));
    window.presentFrame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_TRUE(sameImage(lastFrame().get(), expectedFrame(sheet.get(), {{96, 400}}).get()));
}

TEST_F(GameWindowTest, EveryLoadMakesANewTexture)
{
    GameWindow window("Tilebloom", 1280, 720);
    testing::internal::CaptureStdout();
    SDL_Texture* first = window.loadTextureFile("sheet.png");
    SDL_Texture* second = window.loadTextureFile("sheet.png");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    // Both stay usable on their own.
    SDL_DestroyTexture(first);
    window.clearFrame();
    window.drawSprite(Sprite(Vec2f{0.0f, 100.0f}, second));
    window.presentFrame();
    EXPECT_TRUE(sameImage(lastFrame().get(), expectedFrame(sheet.get(), {{0, 400}}).get()));
}

// SDL's own account of a path that it cannot open, whatever this SDL's
// wording is: the text it gives when it loads the image itself.
std::string sdlReasonForUnopenable(const std::string& path)
{
    std::string reason = errorTextOf([&path] { SDL_FreeSurface(IMG_Load(path.c_str())); });
    EXPECT_FALSE(reason.empty()) << path;
    return reason;
}

// The line is written before loadTextureFile returns, not left in the
// buffer of standard output. A path that cannot be opened, for any of the
// system's reasons, is reported in SDL's words, which differ between SDL
// versions.
TEST_F(GameWindowTest, FailedLoadGivesNoTextureAndOneLineWithTheReason)
{
    std::ofstream("not-an-image.png") << "this is text, not a PNG\n";
    writeFile(scratch.path() / "text-chunk-first.png",
              pngBytes(sheet.get()).insert(8, pngChunk("tEXt", std::string("Title\0Tilebloom", 15))));
    std::filesystem::create_symlink("loop.png", scratch.path() / "loop.png");
    const std::string longName = std::string(300, 'n') + ".png";
    const struct {
        std::string path;
        std::string reason;
    } failures[] = {
        {"missing.png", sdlReasonForUnopenable("missing.png")},
        {"no-such-folder/tile.png", sdlReasonForUnopenable("no-such-folder/tile.png")},
        {"sheet.png/tile.png", sdlReasonForUnopenable("sheet.png/tile.png")},  // a file where a folder should be
        {"loop.png", sdlReasonForUnopenable("loop.png")},                      // a link to itself
        {longName, sdlReasonForUnopenable(longName)},                          // a name longer than a folder takes
        {"not-an-image.png", "not-an-image.png is not a PNG image"},
        {"text-chunk-first.png", "text-chunk-first.png is not a PNG image"},
    };

    GameWindow window("Tilebloom", 1280, 720);
    for (const auto& failure : failures) {
        SDL_Texture* texture = nullptr;
        const WrittenOutput output = standardOutputOf([&] { texture = window.loadTextureFile(failure.path.c_str()); });
        EXPECT_EQ(output.written, kTextureFailure + failure.reason + "\n") << failure.path;
        EXPECT_EQ(output.unflushed, "") << failure.path << ": the line was not flushed";
        EXPECT_EQ(texture, nullptr) << failure.path;
    }
}

struct LimitCase {
    SDL_Point limits;  // the largest texture the renderer states
    SDL_Point size;    // the image's own
    bool loads;
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.size.x << "x" << c.size.y << " against " << c.limits.x << "x" << c.limits.y;
}

// A renderer that states its largest texture is held to it, each side to
// its own limit: the width to the largest width, the height to the largest
// height. An image exactly that large loads.
class TextureLimitTest : public GameWindowTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TextureLimitTest, ImageIsLoadedOnlyWhenEachSideFitsItsOwnLimit)
{
    const LimitCase& c = GetParam();
    const std::string path = "image.png";
    if (c.loads) {
        savePng(makeImage(c.size.x, c.size.y).get(), scratch.path() / path);
    } else {
        writeFile(scratch.path() / path, pngClaimingSize(static_cast<Uint32>(c.size.x), static_cast<Uint32>(c.size.y)));
    }
    GameWindow window("Tilebloom", 1280, 720);
    StatedTextureLimits limits(c.limits.x, c.limits.y);

    SDL_Texture* texture = nullptr;
    const WrittenOutput output = standardOutputOf([&] { texture = window.loadTextureFile(path.c_str()); });
    if (c.loads) {
        EXPECT_EQ(output.written + output.unflushed, "");
        ASSERT_NE(texture, nullptr);
        int width = 0;
        int height = 0;
        ASSERT_EQ(SDL_QueryTexture(texture, nullptr, nullptr, &width, &height), 0) << SDL_GetError();
        EXPECT_EQ(width, c.size.x);
        EXPECT_EQ(height, c.size.y);
    } else {
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(output.written, kTextureFailure + path + " claims " + std::to_string(c.size.x) + " by " +
                                      std::to_string(c.size.y) + " pixels, more than a texture can hold (" +
                                      std::to_string(c.limits.x) + " by " + std::to_string(c.limits.y) + ")\n");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(StatedLimits, TextureLimitTest,
                         ::testing::Values(LimitCase{{1000, 2000}, {1000, 2000}, true},
                                           LimitCase{{1000, 2000}, {1000, 1}, true},
                                           LimitCase{{1000, 2000}, {1, 2000}, true},
                                           LimitCase{{1000, 2000}, {1001, 1}, false},
                                           LimitCase{{1000, 2000}, {1, 2001}, false},
                                           LimitCase{{1000, 2000}, {2000, 1000}, false},
                                           LimitCase{{1000, 2000}, {1001, 2001}, false},
                                           // Above the size assumed when a renderer states none.
                                           LimitCase{{20000, 100}, {20000, 1}, true},
                                           LimitCase{{20000, 100}, {20001, 1}, false},
                                           LimitCase{{20000, 100}, {1, 101}, false}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                             const LimitCase& c = info.param;
                             return std::string(c.loads ? "Loads" : "Refuses") + std::to_string(c.size.x) + "By" +
                                    std::to_string(c.size.y) + "Within" + std::to_string(c.limits.x) + "By" +
                                    std::to_string(c.limits.y);
                         });
// clang-format on

int openDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Whatever the file holds, and wherever loading stops, every file that
// loading opens is closed again by the time it returns.
TEST_F(GameWindowTest, LoadingLeavesNoFileOpen)
{
    const std::string png = pngBytes(sheet.get());
    const struct {
        const char* path;
        std::optional<std::string> bytes;  // no file at all when empty
    } files[] = {
        {"sheet.png", png},
        {"missing.png", std::nullopt},
        {"text.png", "this is text, not a PNG\n"},
        {"empty.png", std::string()},
        {"signature-only.png", png.substr(0, 8)},
        {"text-chunk-first.png", std::string(png).insert(8, pngChunk("tEXt", std::string("Title\0Tilebloom", 15)))},
        {"claims-60000-square.png", pngClaimingSize(60000, 60000)},
        {"truncated.png", png.substr(0, png.size() / 2)},
        {"corrupt-data.png", withCorruptImageData(png)},
    };
    for (const auto& file : files) {
        if (file.bytes) {
            writeFile(scratch.path() / file.path, *file.bytes);
        }
    }
    std::filesystem::create_directory(scratch.path() / "directory.png");

    GameWindow window("Tilebloom", 1280, 720);
    // Whatever SDL and its image libraries open once and keep is opened now.
    ASSERT_NE(window.loadTextureFile("sheet.png"), nullptr);

    std::vector<std::string> paths;
    for (const auto& file : files) {
        paths.emplace_back(file.path);
    }
    paths.emplace_back("directory.png");
    for (const std::string& path : paths) {
        const int before = openDescriptors();
        standardOutputOf([&] { window.loadTextureFile(path.c_str()); });
        EXPECT_EQ(openDescriptors(), before) << "descriptors open after loading " << path;
    }
}

// destroyWindow takes the window away and destroys nothing else itself: it
// asks SDL to destroy neither the renderer nor a texture. What SDL does
// with them is SDL's: up to 2.30 they stay valid until SDL shuts down;
// since 2.32, and in SDL3, destroying a window also destroys its renderer
// and that renderer's textures. The program needs neither after the
// window has gone.
TEST_F(GameWindowTest, DestroyWindowDestroysTheWindowAndAsksForNothingElse)
{
    GameWindow window("Tilebloom", 1280, 720);
    ASSERT_EQ(rendererRequestCount(), 1);
    SDL_Window* made = lastRendererRequest().window;
    ASSERT_NE(made, nullptr);
    ASSERT_NE(lastRendererRequest().result, nullptr);
    const Uint32 id = SDL_GetWindowID(made);
    ASSERT_EQ(SDL_GetWindowFromID(id), made);
    ASSERT_NE(window.loadTextureFile("sheet.png"), nullptr);

    forgetDestroyCalls();
    const WrittenOutput output = standardOutputOf([&] { window.destroyWindow(); });
    EXPECT_EQ(output.written + output.unflushed, "");

    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr) << "the window is still there";
    EXPECT_EQ(destroyedRendererCount(), 0) << "destroyWindow asked SDL to destroy the renderer";
    EXPECT_EQ(destroyedTextureCount(), 0) << "destroyWindow asked SDL to destroy a texture";
}

// With no usable video driver the window request is refused: SDL tries to
// start its video subsystem for the window and cannot.
class RefusedWindowTest : public ::testing::Test {
protected:
    void SetUp() override { forgetRendererRequests(); }
    void TearDown() override { SDL_Quit(); }

    ScopedVariable noDriver{"SDL_VIDEODRIVER", "no-such-driver"};
};

TEST_F(RefusedWindowTest, ReportsOnceStillAsksForTheRendererAndGoesOnSilently)
{
    const std::string reason = errorTextOf([] {
        SDL_CreateWindow("Tilebloom", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720, SDL_WINDOW_SHOWN);
    });
    ASSERT_FALSE(reason.empty());

    std::optional<GameWindow> window;
    const WrittenOutput made = standardOutputOf([&window] { window.emplace("Tilebloom", 1280, 720); });
    EXPECT_EQ(made.written, "Window failed to init. Error: " + reason + "\n");
    EXPECT_EQ(made.unflushed, "") << "the line was not flushed";

    ASSERT_EQ(rendererRequestCount(), 1) << "the renderer must be requested even without a window";
    EXPECT_EQ(lastRendererRequest().window, nullptr);
    EXPECT_EQ(lastRendererRequest().result, nullptr);

    // The empty renderer surfaces as a failed load, and the frame operations
    // pass the empty handles to SDL without a word.
    ScratchDir scratch;
    WorkingDirectory inScratch(scratch.path());
    savePng(makeTileSheet().get(), scratch.path() / "sheet.png");
    SDL_Texture* texture = nullptr;
    const WrittenOutput loaded = standardOutputOf([&] { texture = window->loadTextureFile("sheet.png"); });
    const std::string& loadOutput = loaded.written;
    EXPECT_EQ(loaded.unflushed, "") << "the line was not flushed";
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(loadOutput.rfind(kTextureFailure, 0), 0u) << loadOutput;
    EXPECT_EQ(std::count(loadOutput.begin(), loadOutput.end(), '\n'), 1) << loadOutput;

    testing::internal::CaptureStdout();
    window->clearFrame();
    window->drawSprite(Sprite(Vec2f{0.0f, 100.0f}, texture));
    window->presentFrame();
    window->destroyWindow();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
