// The demo as seen on screen: each key moves the second copy its way, and the frame-rate text is drawn
// before the geometry, so a copy moved into the corner covers it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/demo_harness.h"

namespace {

// Where the second copy lands: the pixels whose depth is beyond the first copy's. The first copy's base
// faces the camera from 36 units away, the second's from 51.
struct Footprint {
    int pixels = 0;
    double centreX = 0.0, centreY = 0.0, depth = 0.0;
};

Footprint secondCopy(const ZuFrameView& frame) {
    const uint16_t split = uint16_t(0.85 * 65535);  // about 48 units from the eye, between the two copies
    Footprint f;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint16_t d = frame.depth[y * frame.width + x];
            if (d <= split || d == 65535) continue;
            ++f.pixels;
            f.centreX += x;
            f.centreY += y;
            f.depth += d;
        }
    }
    if (f.pixels) {
        f.centreX /= f.pixels;
        f.centreY /= f.pixels;
        f.depth /= f.pixels;
    }
    return f;
}

}  // namespace

TEST(DemoScreen, EachKeyMovesTheSecondCopyItsWayOnScreen) {
    ZuDemoHarness harness;
    ASSERT_NE(harness.window, nullptr);
    harness.step();  // an odd frame first, so that each pair below shares its angle
    const struct {
        int key;
        double dx, dy, dDepth;  // the sign each must take
    } cases[] = {
        {'D', +1, 0, 0}, {'A', -1, 0, 0}, {'Z', 0, -1, 0}, {'X', 0, +1, 0}, {'W', 0, 0, +1}, {'S', 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.key)));
        harness.demo->objectPosition = ZuVector3{10.0f, 5.0f, 15.0f};
        ZuDemoHarness::holdKeys({});
        harness.step();
        const Footprint before = secondCopy(harness.frame());
        ZuDemoHarness::holdKeys({c.key});
        harness.step();
        const Footprint after = secondCopy(harness.frame());
        ASSERT_GT(before.pixels, 500);
        ASSERT_GT(after.pixels, 500);
        // One unit is about ten pixels across at this distance, or some 270 depth steps. The camera looks
        // up and to the right, so each move drifts a little along the other axes too.
        const double dx = after.centreX - before.centreX, dy = after.centreY - before.centreY;
        const double dDepth = after.depth - before.depth;
        const double along = c.dx ? dx * c.dx : c.dy ? dy * c.dy : dDepth * c.dDepth / 25.0;
        EXPECT_GT(along, 5.0) << "dx " << dx << ", dy " << dy << ", depth " << dDepth;
        EXPECT_LT((c.dx ? 0.0 : std::abs(dx)) * 3.0, along);
        EXPECT_LT((c.dy ? 0.0 : std::abs(dy)) * 3.0, along);
        EXPECT_LT((c.dDepth ? 0.0 : std::abs(dDepth) / 25.0) * 3.0, along);
        if (c.dDepth) {
            EXPECT_LT(after.pixels * c.dDepth, before.pixels * c.dDepth) << "farther looks smaller";
        }
    }
}

TEST(DemoScreen, ACopyMovedIntoTheCornerCoversTheFrameRateText) {
    ZuDemoHarness harness;
    ASSERT_NE(harness.window, nullptr);
    const int boxWidth = 64, boxHeight = 20;  // holds "FPS : 1" in the default font
    auto isBlue = [](const uint8_t* p) { return p[0] == 0xFF && p[1] == 0 && p[2] == 0; };

    harness.step();
    ZuFrameView frame = harness.frame();
    int textPixels = 0;
    for (int y = 0; y < boxHeight; ++y) {
        for (int x = 0; x < boxWidth; ++x) textPixels += !isBlue(frame.color + y * frame.pitch + 3 * x);
    }
    ASSERT_GT(textPixels, 100) << "no text in the corner to cover";

    // Base centre about 20 units ahead, in line with the top-left corner.
    harness.demo->objectPosition = ZuVector3{-8.3f, 10.3f, -16.6f};
    harness.step();
    std::vector<uint8_t> corner;
    for (int y = 0; y < boxHeight; ++y) {
        corner.insert(corner.end(), frame.color + y * frame.pitch, frame.color + y * frame.pitch + 3 * boxWidth);
    }

    // The second copy alone, with no text: the corner must come out the same, and fully covered.
    ZuDevice* device = harness.demo->device;
    ZuDeviceClear(device, 1.0f);
    ZuDeviceSetVertexFormat(device, 0x112);
    ZuDeviceSetStreamSource(device, harness.demo->vertexBuffer);
    ZuDeviceDraw(device);
    for (int y = 0; y < boxHeight; ++y) {
        for (int x = 0; x < boxWidth; ++x) {
            const uint8_t* alone = frame.color + y * frame.pitch + 3 * x;
            const uint8_t* drawn = &corner[(size_t(y) * boxWidth + x) * 3];
            ASSERT_FALSE(isBlue(alone)) << "the copy does not cover pixel (" << x << ", " << y << ")";
            ASSERT_TRUE(alone[0] == drawn[0] && alone[1] == drawn[1] && alone[2] == drawn[2])
                << "pixel (" << x << ", " << y << ") shows the text over the geometry";
        }
    }
}
