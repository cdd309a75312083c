// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Test entry for the in-process tests: SDL's dummy video driver with the
// software renderer. Built in two forms: one where the driver saves every
// presented frame as a BMP in the working directory (each test makes a
// scratch directory of its own), and one for tests of many frames, which
// would fill the disk with them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    if (TILEBLOOM_SAVE_FRAMES) {
        setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
    } else {
        unsetenv("SDL_VIDEO_DUMMY_SAVE_FRAMES");
    }

    // A backstop for what a test writes: no file grows past 64 MiB (a saved
    // frame is under 4 MiB), and a crash writes no core file. How many frames
    // a run may present is bounded where the frame loop is run.
    const rlimit fileSize{rlim_t{64} << 20, rlim_t{64} << 20};
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    setrlimit(RLIMIT_CORE, &noCore);

    // Standard output fully buffered, as it is when the program writes into
    // a pipe: a diagnostic line that the program does not flush stays in the
    // buffer, where a test sees that it has not been written.
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
