// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// The built program started in environments that used to take its window
// away: a machine with no window system, standard streams whose reader has
// gone, and standard streams closed.

#include <SDL.h>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>

#include "support/child_process.h"
#include "support/images.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

class EnvironmentTest : public ::testing::Test {
protected:
    [[nodiscard]] ChildProcess::Options options(std::map<std::string, std::string> environment) const
    {
        ChildProcess::Options options;
        options.executable = TILEBLOOM_EXE;
        options.workingDirectory = scratch.path();
        options.environment = std::move(environment);
        options.standardError = scratch.path() / "stderr.txt";
        return options;
    }

    // Waits, 20 s at most, until the program has presented at least `count`
    // frames or has ended.
    void waitForFrames(ChildProcess& program, size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (savedFrames(scratch.path()).size() < count && program.isRunning() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    }

    // Ends the program with SIGTERM, which SDL turns into its quit request,
    // expecting status 0.
    static void quitAndExpectStatusZero(ChildProcess& program)
    {
        program.sendSignal(SIGTERM);
        const auto status = program.waitForExit(20s);
        ASSERT_TRUE(status.has_value()) << "still running 20 s after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeWaitStatus(*status);
    }

    ScratchDir scratch;
};

// With no window system to reach, SDL must not settle on a driver that
// shows nothing: the failed start of video is reported like on any machine
// without a display, and every later step reports in turn.
TEST_F(EnvironmentTest, NoWindowSystemIsAFailedVideoStartUp)
{
    installTileSheet(scratch.path());
    // No DISPLAY or WAYLAND_DISPLAY reaches the child; its runtime directory
    // holds no compositor's socket either.
    for (const char* named : {"unset", ""}) {
        SCOPED_TRACE(std::string("SDL_VIDEODRIVER ") + named);
        std::map<std::string, std::string> environment{{"XDG_RUNTIME_DIR", scratch.path().string()}};
        if (std::string(named) != "unset") {
            environment["SDL_VIDEODRIVER"] = named;
        }
        ChildProcess program(options(environment));
        const std::string prefixes[] = {"HEY.. SDL_Init HAS FAILED. SDL_ERROR: ", "Window failed to init. Error: ",
                                        "Failed to load texture. Error: "};
        for (const std::string& prefix : prefixes) {
            const auto line = program.readLine(20s);
            ASSERT_TRUE(line.has_value()) << "no line beginning " << prefix;
            EXPECT_EQ(line->rfind(prefix, 0), 0u) << *line;
            EXPECT_GT(line->size(), prefix.size()) << "SDL's reason is missing";
            EXPECT_EQ(line->find("offscreen"), std::string::npos) << *line;
            EXPECT_EQ(line->find("dummy"), std::string::npos) << *line;
        }
        EXPECT_EQ(program.readLine(300ms), std::nullopt) << "one line too many";
        EXPECT_TRUE(program.isRunning()) << "the program must go on after its failures";
    }
}

// A driver named in SDL_VIDEODRIVER is still used, SDL's offscreen one too:
// every start-up step succeeds on it. (It starts Mesa's EGL, whose threads
// keep LeakSanitizer from ending the process in the sanitizer build, so the
// run is killed rather than asked to quit.)
TEST_F(EnvironmentTest, NamedOffscreenDriverStillRuns)
{
    installTileSheet(scratch.path());
    ChildProcess program(options({{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_RENDER_DRIVER", "software"}}));
    EXPECT_EQ(program.readLine(1s), std::nullopt) << "no start-up step may fail";
    EXPECT_TRUE(program.isRunning());
}

struct LostLine {
    std::string name;
    std::function<void(const std::filesystem::path& projectRoot)> install;
    bool tileDrawn;
};

void PrintTo(const LostLine& c, std::ostream* out)
{
    *out << c.name;
}

// A PNG that loads, with a transparency chunk of the wrong length after its
// header (four bytes for an RGB image): libpng warns about it on standard
// error, leaves it out and goes on.
std::string pngWithInvalidTransparencyChunk()
{
    const std::string png = pngBytes(makeTileSheet().get());
    const size_t afterHeader = 8 + 25;
    return png.substr(0, afterHeader) + pngChunk("tRNS", std::string("\0\1\0\2", 4)) + png.substr(afterHeader);
}

class LostLineTest : public EnvironmentTest, public ::testing::WithParamInterface<LostLine> {};

// Standard output and error go to a pipe whose reader has gone, as with
// `tilebloom | true`. The line is lost, the window is not: the program
// draws on and quits with status 0.
TEST_P(LostLineTest, WriteToAGoneReaderIsDroppedAndTheProgramDrawsOn)
{
    GetParam().install(scratch.path());
    ChildProcess::Options gone = options(
        {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_RENDER_DRIVER", "software"}, {"SDL_VIDEO_DUMMY_SAVE_FRAMES", "1"}});
    gone.errorsOnOutput = true;
    ChildProcess program(gone);
    program.closeOutput();

    waitForFrames(program, 3);
    ASSERT_TRUE(program.isRunning()) << "the program ended by itself: "
                                     << describeWaitStatus(program.waitForExit(0ms).value_or(0));
    quitAndExpectStatusZero(program);

    const auto frames = savedFrames(scratch.path());
    ASSERT_GE(frames.size(), 3u);
    SurfacePtr sheet = makeTileSheet();
    const SurfacePtr expected = GetParam().tileDrawn ? expectedFrame(sheet.get(), sceneTileCorners())
                                                     : expectedFrame(nullptr, {});
    EXPECT_TRUE(sameImage(loadFrame(frames.back()).get(), expected.get()));
}

INSTANTIATE_TEST_SUITE_P(Streams, LostLineTest,
                         ::testing::Values(LostLine{"TextureLineOnStandardOutput", [](const std::filesystem::path&) {},
                                                    false},
                                           LostLine{"LibpngWarningOnStandardError",
                                                    [](const std::filesystem::path& root) {
                                                        writeFile(root / "res/gfx/grassblock.png",
                                                                  pngWithInvalidTransparencyChunk());
                                                    },
                                                    true}),
                         [](const ::testing::TestParamInfo<LostLine>& info) { return info.param.name; });

struct ClosedStream {
    std::string name;
    int descriptor;
};

void PrintTo(const ClosedStream& c, std::ostream* out)
{
    *out << c.name;
}

class ClosedStreamTest : public EnvironmentTest, public ::testing::WithParamInterface<ClosedStream> {};

// A standard stream that the program was started without, as with `2>&-`:
// while its window runs, that descriptor is the null device, not the next
// file the program opened (on a window system, the display's connection,
// which a line written to the stream would then go into), and the scene is
// drawn.
TEST_P(ClosedStreamTest, IsTheNullDeviceWhileTheSceneIsDrawn)
{
    installTileSheet(scratch.path());
    ChildProcess::Options closed = options(
        {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_RENDER_DRIVER", "software"}, {"SDL_VIDEO_DUMMY_SAVE_FRAMES", "1"}});
    closed.closedStream = GetParam().descriptor;
    ChildProcess program(closed);

    waitForFrames(program, 3);
    ASSERT_TRUE(program.isRunning()) << "the program ended by itself: "
                                     << describeWaitStatus(program.waitForExit(0ms).value_or(0));
    const std::filesystem::path descriptor = "/proc/" + std::to_string(program.pid()) + "/fd/" +
                                             std::to_string(GetParam().descriptor);
    std::error_code error;
    const std::filesystem::path opened = std::filesystem::read_symlink(descriptor, error);
    struct stat given = {};
    struct stat nullDevice = {};
    ASSERT_EQ(stat("/dev/null", &nullDevice), 0);
    EXPECT_TRUE(stat(descriptor.c_str(), &given) == 0 && given.st_dev == nullDevice.st_dev &&
                given.st_ino == nullDevice.st_ino)
        << descriptor << " is " << (error ? "not open" : opened.string());
    quitAndExpectStatusZero(program);

    const auto frames = savedFrames(scratch.path());
    ASSERT_GE(frames.size(), 3u);
    SurfacePtr sheet = makeTileSheet();
    EXPECT_TRUE(sameImage(loadFrame(frames.back()).get(), expectedFrame(sheet.get(), sceneTileCorners()).get()));
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreamTest,
                         ::testing::Values(ClosedStream{"StandardInput", STDIN_FILENO},
                                           ClosedStream{"StandardOutput", STDOUT_FILENO},
                                           ClosedStream{"StandardError", STDERR_FILENO}),
                         [](const ::testing::TestParamInfo<ClosedStream>& info) { return info.param.name; });

}  // namespace
