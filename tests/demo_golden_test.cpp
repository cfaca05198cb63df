// Golden frames of the demo at its starting position: frames 1, 2, 100 and 719 drawn headless with the clock
// held still, against stored hashes of the colour and depth buffers (see support/golden_frame.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/golden_frame.h"
#include "support/demo_harness.h"
#include "support/plain_paths.h"

namespace {

// Frame 1 turns the pyramids by 1°, frame 2 by 2°, frame 100 by 51° and frame 719 by 0°, past the wrap.
void checkStartingFrames() {
    ZuDemoHarness harness;
    ASSERT_TRUE(harness.inBuildFolder);
    ASSERT_NE(harness.window, nullptr);
    ASSERT_NE(harness.demo->texture, nullptr);
    const std::vector<int> checked = {1, 2, 100, 719};
    for (int frame = 1; frame <= checked.back(); ++frame) {
        harness.step();
        if (std::find(checked.begin(), checked.end(), frame) == checked.end()) continue;
        char name[32];
        std::snprintf(name, sizeof name, "demo_frame_%04d", frame);
        EXPECT_TRUE(ZuMatchesGoldenFrame(name, harness.frame()));
        const ZuFrameView view = harness.frame();
        ASSERT_EQ(harness.presented().size(), size_t(640 * 480 * 3));
        EXPECT_EQ(std::memcmp(harness.presented().data(), view.color, harness.presented().size()), 0)
            << "frame " << frame << " presented something else than its colour buffer";
    }
}

}  // namespace

// The demo at 320 × 200 (as --size 320x200 draws it, with the lens of that aspect) at frame 100.
TEST(DemoGolden, AFrameAtAnotherSize) {
    ZuDemoHarness harness(nullptr, ZuFrameSize{320, 200});
    ASSERT_NE(harness.demo->texture, nullptr);
    for (int frame = 1; frame <= 100; ++frame) harness.step();
    const ZuFrameView view = harness.frame();
    ASSERT_EQ(view.width, 320);
    ASSERT_EQ(view.height, 200);
    EXPECT_TRUE(ZuMatchesGoldenFrame("demo_320x200_frame_0100", view));
    ASSERT_EQ(harness.presented().size(), size_t(320 * 200 * 3));
    for (int32_t row = 0; row < 200; ++row) {
        ASSERT_EQ(std::memcmp(&harness.presented()[size_t(row) * 320 * 3], view.color + row * view.pitch, 320 * 3), 0)
            << "row " << row << " presented something else than the colour buffer";
    }
}

TEST(DemoGolden, FramesAtTheStartingPosition) { checkStartingFrames(); }

TEST(DemoGolden, FramesAtTheStartingPositionWithThePlainPaths) {
    ZuPlainPaths plain;
    checkStartingFrames();
}
