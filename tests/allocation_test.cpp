// A pass of the program's frame loop allocates nothing: counted over the
// whole process, SDL included, for a thousand passes after warm-up.

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>

#include "fakes/present_probe.h"
#include "support/allocation_counter.h"
#include "support/images.h"
#include "support/scratch_dir.h"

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
    const int status = runTilebloomWatchingPresents([&](int presented) {
        if (presented == kWarmUpFrames) {
            before = allocationsSoFar();
        } else if (presented == kWarmUpFrames + kCountedFrames) {
            after = allocationsSoFar();
            return false;
        }
        return true;
    }, kWarmUpFrames + kCountedFrames + 10);
    EXPECT_EQ(status, 0);

    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->mallocFamily - before->mallocFamily, 0u) << "malloc-family calls in " << kCountedFrames << " passes";
    EXPECT_EQ(after->operatorNew - before->operatorNew, 0u) << "operator new calls in " << kCountedFrames << " passes";
    // The counter itself is live: start-up allocates.
    EXPECT_GT(before->mallocFamily, 0u);
}

}  // namespace
