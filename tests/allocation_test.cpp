// A pass of the program's frame loop allocates nothing: counted over the
// whole process, SDL included, for a thousand passes after warm-up.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "fakes/present_probe.h"
#include "support/allocation_counter.h"
#include "support/images.h"
#include "support/scratch_dir.h"

int runTilebloom(int argc, char* argv[]);

namespace {

constexpr int kWarmUpFrames = 100;
constexpr int kCountedFrames = 1000;

TEST(FrameLoopAllocations, AThousandPassesAllocateNothing)
{
    ScratchDir scratch;
    WorkingDirectory inScratch(scratch.path());
    installTileSheet(scratch.path());

    std::optional<AllocationCount> before;
    std::optional<AllocationCount> after;
    onEveryPresent([&](int presented) {
        if (presented == kWarmUpFrames) {
            before = allocationsSoFar();
        } else if (presented == kWarmUpFrames + kCountedFrames) {
            after = allocationsSoFar();
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });

    char name[] = "tilebloom";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(runTilebloom(1, argv), 0);
    onEveryPresent(nullptr);

    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->mallocFamily - before->mallocFamily, 0u) << "malloc-family calls in " << kCountedFrames << " passes";
    EXPECT_EQ(after->operatorNew - before->operatorNew, 0u) << "operator new calls in " << kCountedFrames << " passes";
    // The counter itself is live: start-up allocates.
    EXPECT_GT(before->mallocFamily, 0u);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    unsetenv("SDL_VIDEO_DUMMY_SAVE_FRAMES");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
