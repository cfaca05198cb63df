// Golden frame of the demo with the second copy moved to (5.4, 7.1, −36.3), where it straddles the eye
// plane, so the near-plane path of the pipeline draws it: frame 30 against stored hashes.
#include <gtest/gtest.h>

#include "support/golden_frame.h"
#include "support/demo_harness.h"
#include "support/plain_paths.h"

namespace {

void checkFrameThirty() {
    ZuDemoHarness harness;
    ASSERT_TRUE(harness.inBuildFolder);
    ASSERT_NE(harness.window, nullptr);
    harness.demo->objectPosition = ZuVector3{5.4f, 7.1f, -36.3f};
    for (int frame = 1; frame <= 30; ++frame) harness.step();
    EXPECT_EQ(harness.demo->objectPosition.z, -36.3f) << "no key is held";
    EXPECT_TRUE(ZuMatchesGoldenFrame("demo_near_0030", harness.frame()));
}

}  // namespace

TEST(DemoGolden, FrameThirtyWithTheSecondCopyAcrossTheEyePlane) { checkFrameThirty(); }

TEST(DemoGolden, FrameThirtyWithTheSecondCopyAcrossTheEyePlaneWithThePlainPaths) {
    ZuPlainPaths plain;
    checkFrameThirty();
}
