// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// The defaults that start-up sets before SDL: each in force when the user
// sets nothing, each yielding to a value that the user's environment names,
// as SDL itself answers for its hints in a process started with them. SDL's
// own choices (its OpenGL interface on X11, its renderer's shaders) are left
// alone, unless the user names them.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <string>

#include "startup_defaults.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

const char* const kUnset = "(unset)";

using Settings = std::map<std::string, std::string>;

// Each test starts the probe the way a user starts the program: with the
// user's settings in the environment from the start (SDL may copy the
// environment once, so setting it later in this process would not count),
// and with nothing else that the defaults yield to.
class StartupDefaultsTest : public ::testing::Test {
protected:
    // The settings in force in a probe started with `environment`.
    Settings inForce(const std::map<std::string, std::string>& environment)
    {
        ChildProcess::Options options;
        options.executable = STARTUP_DEFAULTS_PROBE_EXE;
        options.workingDirectory = scratch.path();
        options.environment = environment;
        ChildProcess probe(options);
        Settings settings;
        for (int i = 0; i < 3; ++i) {
            const auto line = probe.readLine(10s);
            if (!line.has_value() || line->find(' ') == std::string::npos) {
                ADD_FAILURE() << "the probe reported " << i << " settings of 3";
                break;
            }
            settings[line->substr(0, line->find(' '))] = line->substr(line->find(' ') + 1);
        }
        const auto status = probe.waitForExit(10s);
        EXPECT_TRUE(status.has_value() && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        return settings;
    }

    ScratchDir scratch;
    ScopedVariable compose{"XCOMPOSEFILE", nullptr};
    ScopedVariable forceEgl{"SDL_VIDEO_X11_FORCE_EGL", nullptr};
    ScopedVariable shaders{"SDL_RENDER_OPENGL_SHADERS", nullptr};
};

TEST_F(StartupDefaultsTest, InForceWhenTheUserSetsNothing)
{
    const Settings expected{{SDL_HINT_RENDER_OPENGL_SHADERS, kUnset},
                            {SDL_HINT_VIDEO_X11_FORCE_EGL, kUnset},
                            {"XCOMPOSEFILE", "/dev/null/Compose"}};
    EXPECT_EQ(inForce({}), expected);
}

TEST_F(StartupDefaultsTest, TheUsersOwnValuesWin)
{
    // Both directions: the user's value is the default's opposite, or the
    // same as SDL's own default, or empty (which SDL reads as its default).
    for (const char* value : {"1", "0", ""}) {
        SCOPED_TRACE(std::string("the user's value \"") + value + "\"");
        const Settings users{
            {SDL_HINT_RENDER_OPENGL_SHADERS, value}, {SDL_HINT_VIDEO_X11_FORCE_EGL, value}, {"XCOMPOSEFILE", value}};
        EXPECT_EQ(inForce(users), users);
    }
}

}  // namespace
