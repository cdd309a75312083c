// SPDX-FileCopyrightText: 2026 The Tilebloom developers
// SPDX-License-Identifier: Zlib

// Twenty thousand frames of the whole program on the dummy driver: resident
// memory stays flat after warm-up, then the quit request ends it with 0.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "fakes/present_probe.h"
#include "support/images.h"
#include "support/scratch_dir.h"

namespace {

constexpr int kFrames = 20000;
constexpr int kWarmUpFrames = 2000;
constexpr int kSampleEvery = 1000;

long residentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Soak, TwentyThousandFramesKeepMemoryFlatThenQuitWithZero)
{
    ScratchDir scratch;
    WorkingDirectory inScratch(scratch.path());
    installTileSheet(scratch.path());

    // Memory is sampled every kSampleEvery frames from the warm-up on; after
    // the last frame comes the quit request.
    std::vector<long> samples;
    samples.reserve(kFrames / kSampleEvery + 1);
    const int status = runTilebloomWatchingPresents(
        [&samples](int presented) {
            if (presented >= kWarmUpFrames && presented % kSampleEvery == 0) {
                samples.push_back(residentKiB());
            }
            return presented < kFrames;
        },
        kFrames + 10);
    EXPECT_EQ(status, 0);

    // The pass that polls the quit request still presents its frame.
    EXPECT_EQ(presentCount(), kFrames + 1);
    ASSERT_GE(samples.size(), 2u);
    const long afterWarmUp = samples.front();
    const long atTheEnd = samples.back();
    std::printf("resident memory: %ld KiB after %d frames, %ld KiB after %d\n", afterWarmUp, kWarmUpFrames, atTheEnd,
                kFrames);
    // 128 KiB over 18,000 frames: a leak of even 8 bytes a frame shows.
    EXPECT_LE(atTheEnd - afterWarmUp, 128)
        << "resident memory grew from " << afterWarmUp << " KiB to " << atTheEnd << " KiB";
}

}  // namespace
