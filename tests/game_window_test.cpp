#include "game_window.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <algorithm>

#include "fakes/renderer_request_log.h"
#include "support/images.h"
#include "support/scratch_dir.h"
#include "support/sdl_error.h"

// These tests run on SDL's dummy video driver with the software renderer,
// which saves every presented frame as a BMP in the working directory.

namespace {

const std::string kTextureFailure = "Failed to load texture. Error: ";

class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sheet = makeTileSheet();
        savePng(sheet.get(), scratch.path() / "sheet.png");
        forgetRendererRequests();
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
};

void PrintTo(const Placement& p, std::ostream* out)
{
    *out << "(" << p.position.x << ", " << p.position.y << ") at (" << p.corner.x << ", " << p.corner.y << ")";
}

// Positions are scaled by four and truncated toward zero: 10.8 gives 10 and
// -5.2 gives -5, where rounding would give 11 and flooring -6.
class DrawSpriteTest : public GameWindowTest, public ::testing::WithParamInterface<Placement> {
};

TEST_P(DrawSpriteTest, DrawsTheTopLeftCellFourTimesEnlargedAtTheScaledPosition)
{
    GameWindow window("Tilebloom", 1280, 720);
    SDL_Texture* texture = window.loadTextureFile("sheet.png");
    ASSERT_NE(texture, nullptr);

    window.clearFrame();
    window.drawSprite(Sprite(GetParam().position, texture));
    window.presentFrame();

    EXPECT_TRUE(sameImage(lastFrame().get(), expectedFrame(sheet.get(), {GetParam().corner}).get()));
}

INSTANTIATE_TEST_SUITE_P(Positions, DrawSpriteTest,
                         ::testing::Values(Placement{{0.0f, 100.0f}, {0, 400}},
                                           Placement{{24.0f, 100.0f}, {96, 400}},
                                           Placement{{216.0f, 100.0f}, {864, 400}},
                                           Placement{{2.7f, -1.3f}, {10, -5}},
                                           Placement{{-2.7f, 1.3f}, {-10, 5}},
                                           Placement{{319.9f, 179.9f}, {1279, 719}},
                                           Placement{{-30.0f, 100.0f}, {-120, 400}}),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             std::string name = "At_" + std::to_string(info.param.corner.x) + "_" +
                                                std::to_string(info.param.corner.y);
                             std::replace(name.begin(), name.end(), '-', 'm');
                             return name;
                         });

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

TEST_F(GameWindowTest, FailedLoadGivesNoTextureAndOneLineWithTheReason)
{
    std::ofstream("not-an-image.png") << "this is text, not a PNG\n";
    const std::string missingReason = errorTextOf([] { IMG_Load("missing.png"); });
    ASSERT_FALSE(missingReason.empty());
    const struct {
        const char* path;
        std::string reason;
    } failures[] = {
        {"missing.png", missingReason},
        {"not-an-image.png", "not-an-image.png is not a PNG image"},
    };

    GameWindow window("Tilebloom", 1280, 720);
    for (const auto& failure : failures) {
        testing::internal::CaptureStdout();
        SDL_Texture* texture = window.loadTextureFile(failure.path);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), kTextureFailure + failure.reason + "\n") << failure.path;
        EXPECT_EQ(texture, nullptr) << failure.path;
    }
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
    const std::string reason = errorTextOf(
        [] { SDL_CreateWindow("Tilebloom", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720, SDL_WINDOW_SHOWN); });
    ASSERT_FALSE(reason.empty());

    testing::internal::CaptureStdout();
    GameWindow window("Tilebloom", 1280, 720);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Window failed to init. Error: " + reason + "\n");

    ASSERT_EQ(rendererRequestCount(), 1) << "the renderer must be requested even without a window";
    EXPECT_EQ(lastRendererRequest().window, nullptr);
    EXPECT_EQ(lastRendererRequest().result, nullptr);

    // The empty renderer surfaces as a failed load, and the frame operations
    // pass the empty handles to SDL without a word.
    ScratchDir scratch;
    WorkingDirectory inScratch(scratch.path());
    savePng(makeTileSheet().get(), scratch.path() / "sheet.png");
    testing::internal::CaptureStdout();
    SDL_Texture* texture = window.loadTextureFile("sheet.png");
    const std::string loadOutput = testing::internal::GetCapturedStdout();
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(loadOutput.rfind(kTextureFailure, 0), 0u) << loadOutput;
    EXPECT_EQ(std::count(loadOutput.begin(), loadOutput.end(), '\n'), 1) << loadOutput;

    testing::internal::CaptureStdout();
    window.clearFrame();
    window.drawSprite(Sprite(Vec2f{0.0f, 100.0f}, texture));
    window.presentFrame();
    window.destroyWindow();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
