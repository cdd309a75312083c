// Test entry for the in-process tests: SDL's dummy video driver with the
// software renderer. Built in two forms: one where the driver saves every
// presented frame as a BMP in the working directory (each test makes a
// scratch directory of its own), and one for tests of many frames, which
// would fill the disk with them.
#include <gtest/gtest.h>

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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
