// The demo's spin: the angle starts at 1°, advances half a degree a frame, turns the matrices by whole
// degrees and wraps at 360°; the second copy is the first moved by objectPosition.
#include <gtest/gtest.h>

#include <cmath>

#include "zindrel/matrix.h"
#include "support/demo_harness.h"

TEST(DemoSpin, WholeDegreesFromOneStepEverySecondFrameAndWrapAtFrame718) {
    ZuDemoHarness harness;
    ASSERT_NE(harness.window, nullptr);
    const struct {
        int frame;
        int degrees;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {100, 51}, {101, 51}, {716, 359}, {717, 359},
                 {718, 0}, {719, 0}, {720, 1}};
    int frame = 0;
    for (const auto& c : cases) {
        while (frame < c.frame) {
            harness.demo->renderFrame();
            ++frame;
        }
        SCOPED_TRACE("frame " + std::to_string(frame));
        ZuMatrix rotation;
        ZuMatrixRotationX(&rotation, float(double(c.degrees) * 0.017453293005625408));
        const ZuMatrix& world = harness.demo->device->world;  // the second copy's, drawn last
        for (int i = 0; i < 12; ++i) EXPECT_EQ(world[i], rotation[i]) << "element " << i;
        EXPECT_EQ(world[12], 10.0f);
        EXPECT_EQ(world[13], 5.0f);
        EXPECT_EQ(world[14], 39.0f);  // 24 for the first copy, then 15 more
        EXPECT_EQ(world[15], 1.0f);
        EXPECT_NEAR(world[6], std::sin(c.degrees * M_PI / 180.0), 1e-6) << "the angle is in degrees";
    }
}
