// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// The whole program: its frame loop run in this process, and the built
// program run as a child process the way a user runs it.

#include <SDL.h>
#include <SDL_image.h>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/present_probe.h"
#include "support/child_process.h"
#include "support/images.h"
#include "support/scratch_dir.h"
#include "support/sdl_error.h"

namespace {

using namespace std::chrono_literals;

const std::map<std::string, std::string> kHeadless{
    {"SDL_VIDEODRIVER", "dummy"},
    {"SDL_RENDER_DRIVER", "software"},
    {"SDL_VIDEO_DUMMY_SAVE_FRAMES", "1"},
};

SDL_Event eventOfType(Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
        event.key.keysym.sym = SDLK_ESCAPE;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    }
    return event;
}

// sdl2-compat's SDL_PushEvent crashes for SDL_TEXTINPUT: it converts the
// event for SDL3, gets no event back for text input, and hands SDL3 a null
// pointer (upstream libsdl-org/SDL#13223). Such an event cannot be pushed
// there, so the tests leave that one kind out on sdl2-compat, which tells
// itself from SDL2 by its patch level of 50 and above (its own rule, far
// past any SDL2 release).
bool canPushEvent(Uint32 type)
{
    SDL_version linked{};
    SDL_GetVersion(&linked);
    const bool sdl2Compat = linked.major == 2 && linked.patch >= 50;
    return !sdl2Compat || type != SDL_TEXTINPUT;
}

struct EventQueueCase {
    std::string name;
    std::vector<Uint32> queued;     // waiting in SDL's queue before main starts
    std::vector<Uint32> eachFrame;  // pushed after every present
    int quitAfter;                  // presents after which the probe posts the quit; 0: never
    int frames;                     // frames presented in all
};

void PrintTo(const EventQueueCase& c, std::ostream* out)
{
    *out << c.name;
}

// More frames than any run of the table presents; a loop that does not
// end is stopped there, before it has written much.
constexpr int kMaxFrames = 10;

class FrameLoopTest : public ::testing::TestWithParam<EventQueueCase> {
protected:
    ScratchDir scratch;
    WorkingDirectory inScratch{scratch.path()};
};

// Events pushed once SDL's event queue is up survive the program's own
// start of the video subsystem, so the queue of the first pass is known.
// Only the quit request ends the loop, and the pass that polls it still
// presents a whole frame; every frame shows the scene.
TEST_P(FrameLoopTest, OnlyTheQuitRequestEndsTheLoopAfterItsPassPresentsThenMainReturnsZero)
{
    const EventQueueCase& c = GetParam();
    installTileSheet(scratch.path());
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    for (Uint32 type : c.queued) {
        if (!canPushEvent(type)) {
            continue;
        }
        SDL_Event event = eventOfType(type);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    testing::internal::CaptureStdout();
    const int status = runTilebloomWatchingPresents(
        [&c](int presented) {
            for (Uint32 type : c.eachFrame) {
                SDL_Event event = eventOfType(type);
                SDL_PushEvent(&event);
            }
            return c.quitAfter == 0 || presented < c.quitAfter;
        },
        kMaxFrames);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL must be shut down when main returns";

    const auto frames = savedFrames(scratch.path());
    EXPECT_EQ(presentCount(), c.frames);
    ASSERT_EQ(frames.size(), static_cast<size_t>(c.frames));
    SurfacePtr sheet = makeTileSheet();
    const SurfacePtr scene = expectedFrame(sheet.get(), sceneTileCorners());
    for (const auto& frame : frames) {
        EXPECT_TRUE(sameImage(loadFrame(frame).get(), scene.get())) << frame.filename();
    }
}

const std::vector<Uint32> kEveryKindButQuit{SDL_KEYDOWN,     SDL_KEYUP,           SDL_TEXTINPUT,
                                            SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                                            SDL_MOUSEWHEEL,  SDL_WINDOWEVENT,     SDL_USEREVENT};

INSTANTIATE_TEST_SUITE_P(
    Queues, FrameLoopTest,
    ::testing::Values(EventQueueCase{"Quit", {SDL_QUIT}, {}, 0, 1},
                      EventQueueCase{"QuitKeyDownQuit", {SDL_QUIT, SDL_KEYDOWN, SDL_QUIT}, {}, 0, 1},
                      EventQueueCase{
                          "KeyDownQuitKeyUpMouse", {SDL_KEYDOWN, SDL_QUIT, SDL_KEYUP, SDL_MOUSEMOTION}, {}, 0, 1},
                      EventQueueCase{"KeyDownAloneThenQuitAfterThreeFrames", {SDL_KEYDOWN}, {}, 3, 4},
                      EventQueueCase{"EveryKindButQuitThenQuitAfterThreeFrames", kEveryKindButQuit, {}, 3, 4},
                      EventQueueCase{"KeyPressedEveryFrameThenQuitAfterFiveFrames", {}, {SDL_KEYDOWN, SDL_KEYUP}, 5, 6},
                      EventQueueCase{"NoEventThenQuitAfterTwoFrames", {}, {}, 2, 3}),
    [](const ::testing::TestParamInfo<EventQueueCase>& info) { return info.param.name; });

// The built program in a directory of its own, on the dummy driver.
class ProgramProcessTest : public ::testing::Test {
protected:
    [[nodiscard]] ChildProcess::Options options(std::map<std::string, std::string> environment = kHeadless,
                                                std::vector<std::string> arguments = {}) const
    {
        return ChildProcess::Options{TILEBLOOM_EXE, std::move(arguments), scratch.path(), std::move(environment),
                                     scratch.path() / "stderr.txt"};
    }

    // Waits until the program has presented at least `count` frames.
    ::testing::AssertionResult presents(ChildProcess& program, size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (savedFrames(scratch.path()).size() < count) {
            if (!program.isRunning()) {
                return ::testing::AssertionFailure() << "the program ended before its frame " << count;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return ::testing::AssertionFailure() << "no frame " << count << " within 20 s";
            }
            std::this_thread::sleep_for(1ms);
        }
        return ::testing::AssertionSuccess();
    }

    // Ends the program the way SDL's quit request ends it, expecting status 0.
    static void quitAndExpectStatusZero(ChildProcess& program)
    {
        program.sendSignal(SIGTERM);
        const auto status = program.waitForExit(20s);
        ASSERT_TRUE(status.has_value()) << "still running 20 s after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeWaitStatus(*status);
    }

    // Every frame the program presented, compared with the one expected.
    void expectEveryFrame(SDL_Surface* expected) const
    {
        const auto frames = savedFrames(scratch.path());
        for (const auto& frame : frames) {
            ASSERT_TRUE(sameImage(loadFrame(frame).get(), expected)) << frame.filename();
        }
    }

    ScratchDir scratch;
};

// With no events the loop never ends by itself; it redraws the same scene in
// every pass, whatever the command line says, until SIGTERM, which SDL turns
// into its quit request.
TEST_F(ProgramProcessTest, RedrawsTheSceneUntilAskedToQuitWhateverTheArguments)
{
    installTileSheet(scratch.path());
    SurfacePtr sheet = makeTileSheet();
    const SurfacePtr scene = expectedFrame(sheet.get(), sceneTileCorners());
    const std::vector<std::vector<std::string>> commandLines{
        {}, {"--fullscreen", "--width", "640", "res/gfx/missing.png"}, {"", "-h", "\xff\xfe"}};
    for (const auto& arguments : commandLines) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        for (const auto& old : savedFrames(scratch.path())) {
            std::filesystem::remove(old);
        }
        ChildProcess program(options(kHeadless, arguments));
        ASSERT_TRUE(presents(program, 3));
        quitAndExpectStatusZero(program);
        EXPECT_EQ(program.readRest(5s), "");
        expectEveryFrame(scene.get());
    }
}

TEST_F(ProgramProcessTest, MissingImageIsReportedOnceThenTheBackgroundIsDrawn)
{
    std::string reason;
    {
        WorkingDirectory inScratch(scratch.path());
        reason = errorTextOf([] { IMG_Load("res/gfx/grassblock.png"); });
    }
    ChildProcess program(options());
    // Read while the program runs: the line must have been flushed.
    EXPECT_EQ(program.readLine(20s), "Failed to load texture. Error: " + reason);
    ASSERT_TRUE(presents(program, 2));
    quitAndExpectStatusZero(program);
    EXPECT_EQ(program.readRest(5s), "");
    expectEveryFrame(expectedFrame(nullptr, {}).get());
}

struct StartUpRefusal {
    std::string name;
    std::filesystem::path program;  // a test build that refuses one step
    std::string line;
};

void PrintTo(const StartUpRefusal& r, std::ostream* out)
{
    *out << r.name;
}

class StartUpRefusalTest : public ProgramProcessTest, public ::testing::WithParamInterface<StartUpRefusal> {};

// A start-up step that fails while the others succeed: its line is the
// only one, and it can be read while the program draws, since it was
// flushed on its own; the scene is drawn as ever.
TEST_P(StartUpRefusalTest, IsReportedAtOnceAndTheSceneIsDrawnAnyway)
{
    installTileSheet(scratch.path());
    ChildProcess program(ChildProcess::Options{GetParam().program, {}, scratch.path(), kHeadless, {}});
    ASSERT_TRUE(presents(program, 2));
    EXPECT_EQ(program.readLine(5s), GetParam().line);
    EXPECT_TRUE(program.isRunning()) << "the line must be readable while the program runs";
    quitAndExpectStatusZero(program);
    EXPECT_EQ(program.readRest(5s), "") << "one line too many";
    SurfacePtr sheet = makeTileSheet();
    expectEveryFrame(expectedFrame(sheet.get(), sceneTileCorners()).get());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartUpRefusalTest,
    ::testing::Values(StartUpRefusal{"PngSupport", TILEBLOOM_PNG_REFUSED_EXE,
                                     "IMG_Init has failed. Error: PNG support refused by the test build"},
                      StartUpRefusal{"Video", TILEBLOOM_VIDEO_REFUSED_EXE,
                                     "HEY.. SDL_Init HAS FAILED. SDL_ERROR: video start refused by the test build"}),
    [](const ::testing::TestParamInfo<StartUpRefusal>& info) { return info.param.name; });

// With no display and no usable video driver every later step still runs
// and reports in start-up order, each line readable at once. No event can
// reach such a process, so it is killed. (Without a display alone SDL falls
// back to its offscreen driver and the program runs; naming a driver that
// does not exist leaves it none.)
TEST_F(ProgramProcessTest, RefusedVideoIsReportedFirstAndEveryLaterFailureInOrder)
{
    installTileSheet(scratch.path());
    const char* driver = "no-such-driver";
    const std::map<std::string, std::string> environment{{"SDL_VIDEODRIVER", driver}};

    std::string initReason;
    std::string windowReason;
    std::string textureReason;
    {
        WorkingDirectory inScratch(scratch.path());
        ScopedVariable sameDriver("SDL_VIDEODRIVER", driver);
        ScopedVariable noDisplay("DISPLAY", nullptr);
        ScopedVariable noWayland("WAYLAND_DISPLAY", nullptr);
        initReason = errorTextOf([] { SDL_Init(SDL_INIT_VIDEO); });
        windowReason = errorTextOf([] { SDL_CreateWindow("Tilebloom", 0, 0, 1280, 720, SDL_WINDOW_SHOWN); });
        textureReason = errorTextOf([] { IMG_LoadTexture(nullptr, "res/gfx/grassblock.png"); });
        SDL_Quit();
    }

    ChildProcess program(options(environment));
    EXPECT_EQ(program.readLine(20s), "HEY.. SDL_Init HAS FAILED. SDL_ERROR: " + initReason);
    EXPECT_EQ(program.readLine(20s), "Window failed to init. Error: " + windowReason);
    EXPECT_EQ(program.readLine(20s), "Failed to load texture. Error: " + textureReason);
    EXPECT_EQ(program.readLine(300ms), std::nullopt) << "one line too many";
    EXPECT_TRUE(program.isRunning()) << "the program must go on after its failures";
}

}  // namespace

namespace {

enum class Outcome {
    RefusedBySdl,           // SDL2_image's own error text
    RefusedBeforeDecoding,  // with the text in `reason`
    DrawnExactly,           // the scene, pixel for pixel
    Drawn,                  // something of the image in the tiles, nothing outside the row
};

struct ImageCase {
    std::string name;
    std::function<void(const std::filesystem::path&)> install;
    Outcome outcome;
    std::string reason;
};

void PrintTo(const ImageCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string sheetPng()
{
    return pngBytes(makeTileSheet().get());
}

const std::string kNotAPng = "res/gfx/grassblock.png is not a PNG image";
const std::string kNotARegularFile = "res/gfx/grassblock.png is not a regular file";

// A BMP file whose header claims the given size, with no pixels after it.
std::string bmpClaimingSize(Sint32 width, Sint32 height)
{
    std::string bmp("BM", 2);
    auto little = [&bmp](Uint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            bmp.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    little(54 + 16, 4);  // file size
    little(0, 4);        // reserved
    little(54, 4);       // pixel data offset
    little(40, 4);       // BITMAPINFOHEADER
    little(static_cast<Uint32>(width), 4);
    little(static_cast<Uint32>(height), 4);
    little(1, 2);   // planes
    little(24, 2);  // bits per pixel
    for (int i = 0; i < 6; ++i) {
        little(0, 4);  // no compression, sizes, resolutions, palette
    }
    return bmp + std::string(16, '\0');
}

std::string damaged(const std::string& why)
{
    return "res/gfx/grassblock.png is damaged: " + why;
}

std::string sizeRefusal(Uint32 width, Uint32 height)
{
    return "res/gfx/grassblock.png claims " + std::to_string(width) + " by " + std::to_string(height) +
           " pixels, more than a texture can hold (16384 by 16384)";
}

auto fileWith(const std::function<std::string()>& bytes)
{
    return [bytes](const std::filesystem::path& path) { writeFile(path, bytes()); };
}

auto imageOfSize(int width, int height)
{
    return [width, height](const std::filesystem::path& path) { savePng(makeImage(width, height).get(), path); };
}

class ImageFileTest : public ProgramProcessTest, public ::testing::WithParamInterface<ImageCase> {};

// Whatever the file holds, the program reports at most one line, keeps
// drawing, ends with status 0 at the quit request, and stays small.
TEST_P(ImageFileTest, LoadsOrReportsOnceThenRunsUntilQuit)
{
    const ImageCase& c = GetParam();
    const std::filesystem::path image = scratch.path() / "res/gfx/grassblock.png";
    c.install(image);

    std::string reason = c.reason;
    if (c.outcome == Outcome::RefusedBySdl) {
        WorkingDirectory inScratch(scratch.path());
        reason = errorTextOf([] { IMG_Load("res/gfx/grassblock.png"); });
    }
    const bool refused = c.outcome == Outcome::RefusedBySdl || c.outcome == Outcome::RefusedBeforeDecoding;

    ChildProcess program(options());
    if (refused) {
        EXPECT_EQ(program.readLine(20s), "Failed to load texture. Error: " + reason);
    }
    ASSERT_TRUE(presents(program, 3));
    quitAndExpectStatusZero(program);
    EXPECT_EQ(program.readRest(5s), "");
    EXPECT_LT(program.peakResidentKiB(), 256 * 1024) << "peak resident memory in KiB";

    const SurfacePtr background = expectedFrame(nullptr, {});
    if (refused) {
        expectEveryFrame(background.get());
    } else if (c.outcome == Outcome::DrawnExactly) {
        SurfacePtr sheet = makeTileSheet();
        expectEveryFrame(expectedFrame(sheet.get(), sceneTileCorners()).get());
    } else {
        SurfacePtr frame = loadFrame(savedFrames(scratch.path()).back());
        ASSERT_TRUE(frame);
        EXPECT_FALSE(sameImage(frame.get(), background.get())) << "nothing of the image was drawn";
        SDL_Rect row{0, 400, 960, 96};
        SDL_FillRect(frame.get(), &row, SDL_MapRGB(frame->format, 0, 0, 0));
        EXPECT_TRUE(sameImage(frame.get(), background.get())) << "drawn outside the row of tiles";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageFileTest,
    ::testing::Values(
        ImageCase{"ZeroBytes", fileWith([] { return std::string(); }), Outcome::RefusedBeforeDecoding, kNotAPng},
        ImageCase{"TruncatedInItsImageData", fileWith([] {
                      const std::string png = sheetPng();
                      return png.substr(0, png.size() / 2);
                  }),
                  Outcome::RefusedBeforeDecoding, damaged("its chunk IDAT runs past the end of the file")},
        // Chunks that run past the end of the file, which the decoder would
        // read: it would warn without end, take 2 GB, or wait for nothing.
        ImageCase{"BackgroundChunkClaimsPastTheEnd",
                  fileWith([] { return pngHeaderThenChunkClaiming(sheetPng(), "bKGD", 0x7ffffff0); }),
                  Outcome::RefusedBeforeDecoding, damaged("its chunk bKGD runs past the end of the file")},
        ImageCase{"TextChunkClaimsPastTheEnd",
                  fileWith([] { return pngHeaderThenChunkClaiming(sheetPng(), "iTXt", 0x7ffffff0); }),
                  Outcome::RefusedBeforeDecoding, damaged("its chunk iTXt runs past the end of the file")},
        ImageCase{"ImageDataClaims2GB", fileWith([] { return withChunkLength(sheetPng(), "IDAT", 0, 2000000000u); }),
                  Outcome::RefusedBeforeDecoding, damaged("its chunk IDAT runs past the end of the file")},
        // What follows the image data is never read, and is drawn as ever.
        ImageCase{"NoEndChunk", fileWith([] {
                      const std::string png = sheetPng();
                      return png.substr(0, png.size() - 12);
                  }),
                  Outcome::DrawnExactly, ""},
        ImageCase{"BytesAfterTheEndChunk", fileWith([] { return sheetPng() + "trailing bytes"; }),
                  Outcome::DrawnExactly, ""},
        ImageCase{"CorruptDataChunk", fileWith([] { return withCorruptImageData(sheetPng()); }),
                  Outcome::RefusedBeforeDecoding, damaged("its chunk IDAT fails its CRC check")},
        ImageCase{"PaletteTheDecoderRefuses", fileWith([] { return pngTheDecoderRefuses(); }), Outcome::RefusedBySdl,
                  ""},
        ImageCase{"NotAnImage", fileWith([] { return std::string("GIF? no: plain text\n"); }),
                  Outcome::RefusedBeforeDecoding, kNotAPng},
        ImageCase{"Directory", [](const std::filesystem::path& path) { std::filesystem::create_directories(path); },
                  Outcome::RefusedBeforeDecoding, kNotARegularFile},
        // Opening either for reading would wait for a writer, or never end.
        ImageCase{"Fifo",
                  [](const std::filesystem::path& path) {
                      std::filesystem::create_directories(path.parent_path());
                      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
                  },
                  Outcome::RefusedBeforeDecoding, kNotARegularFile},
        ImageCase{"LinkToADevice",
                  [](const std::filesystem::path& path) {
                      std::filesystem::create_directories(path.parent_path());
                      std::filesystem::create_symlink("/dev/zero", path);
                  },
                  Outcome::RefusedBeforeDecoding, kNotARegularFile},
        ImageCase{"PngSignatureOnly", fileWith([] { return sheetPng().substr(0, 8); }), Outcome::RefusedBeforeDecoding,
                  kNotAPng},
        ImageCase{"TextChunkBeforeTheHeader",
                  fileWith([] { return sheetPng().insert(8, pngChunk("tEXt", std::string("Title\0Tilebloom", 15))); }),
                  Outcome::RefusedBeforeDecoding, kNotAPng},
        ImageCase{"HeaderChunkOfWrongLength", fileWith([] {
                      std::string png = sheetPng();
                      png[11] = 14;  // the header chunk's length, in its last byte
                      return png;
                  }),
                  Outcome::RefusedBeforeDecoding, kNotAPng},
        ImageCase{"BmpHeaderClaims30000By30000", fileWith([] { return bmpClaimingSize(30000, 30000); }),
                  Outcome::RefusedBeforeDecoding, kNotAPng},
        ImageCase{"ValidBmp",
                  [](const std::filesystem::path& path) {
                      std::filesystem::create_directories(path.parent_path());
                      ASSERT_EQ(SDL_SaveBMP(makeTileSheet().get(), path.string().c_str()), 0) << SDL_GetError();
                  },
                  Outcome::RefusedBeforeDecoding, kNotAPng},
        ImageCase{"HeaderClaims60000By60000", fileWith([] { return pngClaimingSize(60000, 60000); }),
                  Outcome::RefusedBeforeDecoding, sizeRefusal(60000, 60000)},
        ImageCase{"HeaderClaims16385By1", fileWith([] { return pngClaimingSize(16385, 1); }),
                  Outcome::RefusedBeforeDecoding, sizeRefusal(16385, 1)},
        ImageCase{"HeaderClaims1By16385", fileWith([] { return pngClaimingSize(1, 16385); }),
                  Outcome::RefusedBeforeDecoding, sizeRefusal(1, 16385)},
        ImageCase{"HeaderClaims4294967295Square", fileWith([] { return pngClaimingSize(0xffffffffu, 0xffffffffu); }),
                  Outcome::RefusedBeforeDecoding, sizeRefusal(0xffffffffu, 0xffffffffu)},
        ImageCase{"Smaller16By16", imageOfSize(16, 16), Outcome::Drawn, ""},
        ImageCase{"Exactly24By24", imageOfSize(24, 24), Outcome::DrawnExactly, ""},
        ImageCase{"WithOpaqueAlphaChannel",
                  [](const std::filesystem::path& path) {
                      SurfacePtr rgba(SDL_ConvertSurfaceFormat(makeTileSheet().get(), SDL_PIXELFORMAT_RGBA32, 0));
                      savePng(rgba.get(), path);
                  },
                  Outcome::DrawnExactly, ""},
        ImageCase{"Larger3000By2000", imageOfSize(3000, 2000), Outcome::DrawnExactly, ""},
        ImageCase{"WidestThatFits16384By24", imageOfSize(16384, 24), Outcome::DrawnExactly, ""}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

}  // namespace
