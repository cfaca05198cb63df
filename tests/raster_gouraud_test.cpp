// Gouraud rasterizer: 16.16 stepping, the sort and split, row and span coverage, colour ramps and span clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "raster/step16.h"
#include "support/offscreen_device.h"
#include "support/raster_fixture.h"

namespace {

// The two extremes of 32-bit coordinates. The stepping cases widen them to int64_t, while the span
// cases pass them on as rows and columns.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Takes the vertices by value, so a test can pass temporaries and the rasterizer still gets
// addresses that stay valid for the whole call.
void fill(ZuOffscreenDevice& device, ZuScreenVertex a, ZuScreenVertex b, ZuScreenVertex c) {
    fillGouraudTriangle(device.get(), &a, &b, &c);
}

// Draws one row directly, without the triangle's sort and edge stepping. The order of the two ends
// is kept because it decides the colour when both share a column.
void span(ZuOffscreenDevice& device, int32_t y, ZuSpanEnd first, ZuSpanEnd second) {
    fillGouraudSpan(device.get(), y, &first, &second);
}

}  // namespace

// An accumulator holds a value times 65536 plus a bias of one half, and reading it rounds down.
// From 0 to -10 over 3, the step is -655360 / 3 = -218453; one step gives 32768 - 218453 =
// -185685, which reads as -3, and three give -622591, which reads as -10.
TEST(Step16, StartBiasTruncatedStepAndValues) {
    struct Case {
        // The ends need 64 bits: kMin to kMax is a difference of 2^32 - 1, and the 16 fraction
        // bits come on top of that.
        int64_t from, to, count;
        int64_t step;
        int64_t valueAfter[3];  // after 0, 1 and count steps
    } cases[] = {
        {0, 10, 10, 65536, {0, 1, 10}},
        {0, 1, 2, 32768, {0, 1, 1}},                        // half a unit rounds up
        {0, -10, 3, -218453, {0, -3, -10}},                 // the step truncates toward zero
        {-5, 5, 4, 163840, {-5, -2, 5}},
        {7, 7, 0, 0, {7, 7, 7}},                            // a zero count steps by 0
        {255, 0, 7, -2387382, {255, 219, 0}},
        {-32767, 32767, 1, 4294836224, {-32767, 32767, 32767}},
        {kMin, kMax, 1, 281474976645120, {kMin, kMax, kMax}},
        {kMax, kMin, 3, -93824992215040, {kMax, 715827882, kMin}},
    };
    for (const Case& c : cases) {
        ZuStep16 s = ZuStep16Make(c.from, c.to, c.count);
        EXPECT_EQ(s.acc, c.from * 65536 + 0x8000) << c.from;
        EXPECT_EQ(s.step, c.step) << c.from << " to " << c.to << " over " << c.count;
        EXPECT_EQ(ZuStep16Value(s), c.valueAfter[0]);
        ZuStep16 one = s;
        ZuStep16Advance(one);
        EXPECT_EQ(ZuStep16Value(one), c.valueAfter[1]) << c.from << " to " << c.to;
        // Skipping count steps at once must land on the same accumulator as advancing count times.
        // The raw accumulators are compared because equal rounded values could hide a difference
        // in the fraction.
        ZuStep16 all = s, walked = s;
        ZuStep16Skip(all, c.count);
        for (int64_t i = 0; i < c.count; ++i) ZuStep16Advance(walked);
        EXPECT_EQ(all.acc, walked.acc);
        EXPECT_EQ(ZuStep16Value(all), c.valueAfter[2]) << c.from << " to " << c.to;
    }
}

// Spans include both end columns, and the bottom row is drawn. In the split case the long edge
// stays at column 0 while the other reaches 3 on row 1 and 6 on row 2, giving 4 and then 7 pixels.
TEST(GouraudTriangle, CoverageOfSmallTriangles) {
    struct Case {
        const char* name;
        ZuScreenVertex a, b, c;
        std::vector<std::string> picture;  // the 12 × 6 region at the origin
    } cases[] = {
        {"flat top: rows 0 to 4, the last the bottom vertex alone",
         zuVertex(0, 0), zuVertex(4, 0), zuVertex(0, 4),
         {"#####.......", "####........", "###.........", "##..........", "#...........", "............"}},
        {"flat bottom", zuVertex(3, 1), zuVertex(0, 4), zuVertex(6, 4),
         {"............", "...#........", "..###.......", ".#####......", "#######.....", "............"}},
        {"general case, split at the middle row", zuVertex(0, 0), zuVertex(6, 2), zuVertex(0, 4),
         {"#...........", "####........", "#######.....", "####........", "#...........", "............"}},
        {"the same given bottom first", zuVertex(0, 4), zuVertex(0, 0), zuVertex(6, 2),
         {"#...........", "####........", "#######.....", "####........", "#...........", "............"}},
        {"one row: nothing", zuVertex(0, 3), zuVertex(5, 3), zuVertex(9, 3),
         {"............", "............", "............", "............", "............", "............"}},
        {"one point: nothing", zuVertex(2, 2), zuVertex(2, 2), zuVertex(2, 2),
         {"............", "............", "............", "............", "............", "............"}},
        {"a vertical sliver", zuVertex(5, 0), zuVertex(5, 2), zuVertex(5, 5),
         {".....#......", ".....#......", ".....#......", ".....#......", ".....#......", ".....#......"}},
    };
    for (const Case& c : cases) {
        ZuOffscreenDevice device;
        fill(device, c.a, c.b, c.c);
        EXPECT_EQ(zuCoverage(device, 0, 0, 12, 6), zuPicture(c.picture)) << c.name;
        const std::string region = zuCoverage(device, 0, 0, 12, 6);
        const std::string whole = zuCoverage(device, 0, 0, 640, 480);
        // The region is part of the whole buffer, so equal counts mean that no pixel was covered
        // elsewhere.
        EXPECT_EQ(std::count(whole.begin(), whole.end(), '#'), std::count(region.begin(), region.end(), '#'))
            << c.name << ": pixels written outside the region";
    }
}

// The middle vertex lies on the long edge, so both edges step one column per row and meet at x ==
// y. The scan goes two rows and columns past the last vertex to catch an overrun.
TEST(GouraudTriangle, CollinearDiagonalGivesOnePixelPerRow) {
    ZuOffscreenDevice device;
    fill(device, zuVertex(0, 0), zuVertex(5, 5), zuVertex(10, 10));
    for (int y = 0; y <= 12; ++y) {
        for (int x = 0; x <= 12; ++x) {
            EXPECT_EQ(device.pixel(x, y) != 0, x == y && y <= 10) << "pixel " << x << ", " << y;
        }
    }
}

// With equal colours the channel steps are 0, so neither edge stepping nor clipping at the left
// and right borders may shift a channel by even one.
TEST(GouraudTriangle, EqualColoursFillExactlyThatColour) {
    const uint32_t color = zuRgb(0x12, 0x80, 0xFE);
    ZuOffscreenDevice device;
    fill(device, zuVertex(-50, 20, color), zuVertex(700, 133, color), zuVertex(71, 470, color));
    int covered = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint32_t p = device.pixel(x, y);
            // Zero marks an untouched pixel, so this check works only with a colour other than
            // black.
            if (p == 0) continue;
            ++covered;
            ASSERT_EQ(p, color) << "pixel " << x << ", " << y;
        }
    }
    // Keeps the loop from passing on an empty picture. The triangle covers about 162,000 pixels,
    // of which roughly 156,000 are on screen.
    EXPECT_GT(covered, 100000);
}

// Input order matters because vertices on equal rows are not exchanged for their own sake. For a,
// b, c the expected green means c trades places with a, leaving b ahead; a stable sort would give
// c, a, b and red.
TEST(GouraudTriangle, SortExchangesDecideWhichCoincidentVertexColoursTheRow) {
    // Two vertices on one spot of the bottom row: the span end named first after the sort wins the pixel.
    const ZuScreenVertex a = zuVertex(4, 5, zuRgb(255, 0, 0)), b = zuVertex(4, 5, zuRgb(0, 255, 0));
    // The only vertex on a higher row, so it sorts first in all six orders and leaves just the
    // order of a and b open.
    const ZuScreenVertex c = zuVertex(0, 3, zuRgb(0, 0, 255));
    struct Case {
        ZuScreenVertex p0, p1, p2;
        uint32_t expected;
    } cases[] = {
        {a, b, c, zuRgb(0, 255, 0)},  // sorted as c, b, a: input order 2, 1, 0
        {b, a, c, zuRgb(255, 0, 0)}, {a, c, b, zuRgb(255, 0, 0)}, {c, a, b, zuRgb(255, 0, 0)},
        {b, c, a, zuRgb(0, 255, 0)}, {c, b, a, zuRgb(0, 255, 0)},
    };
    for (const Case& k : cases) {
        ZuOffscreenDevice device;
        fill(device, k.p0, k.p1, k.p2);
        // The first two colours are enough to identify the order, since they determine the third
        // vertex.
        EXPECT_EQ(device.pixel(4, 5), k.expected) << "order " << k.p0.color << " " << k.p1.color;
    }
}

// Reads raw bytes instead of going through pixel(), so a channel swap shared by the writer and
// that helper cannot cancel out. The address is that of pixel (1, 1), at three bytes per pixel,
// which lies inside the triangle.
TEST(GouraudTriangle, ChannelsLandInBlueGreenRedByteOrder) {
    ZuOffscreenDevice device;
    const uint32_t red = zuRgb(255, 0, 0);
    fill(device, zuVertex(0, 0, red), zuVertex(3, 0, red), zuVertex(0, 3, red));
    const uint8_t* p = device.color.data() + 1 * device->pitch + 3 * 1;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 255);
}

TEST(GouraudTriangle, ColoursRampDownTheEdgesAndAcrossTheRows) {
    ZuOffscreenDevice device;
    // Red falls down the left edge from 240 to 0 over 8 rows; green rises across each row to the right edge.
    fill(device, zuVertex(0, 0, zuRgb(240, 0, 0)), zuVertex(8, 0, zuRgb(240, 160, 0)),
         zuVertex(0, 8, zuRgb(0, 0, 80)));
    EXPECT_EQ(device.pixel(0, 0), zuRgb(240, 0, 0));
    EXPECT_EQ(device.pixel(8, 0), zuRgb(240, 160, 0));
    // Green climbs 160 over 8 columns, 20 per column, so column 4 holds 80.
    EXPECT_EQ(device.pixel(4, 0), zuRgb(240, 80, 0));
    EXPECT_EQ(device.pixel(0, 4), zuRgb(120, 0, 40));
    // Row 4 is halfway down, so the right edge is at column 4 with the mean of its two end
    // colours: (240 + 0) / 2, (160 + 0) / 2 and (0 + 80) / 2.
    EXPECT_EQ(device.pixel(4, 4), zuRgb(120, 80, 40));
    EXPECT_EQ(device.pixel(0, 8), zuRgb(0, 0, 80));
}

// Clipping moves an end to the border but keeps its colour, so the ramp is spread over the visible
// columns. For -10 to 10 with red 0 to 200, column 0 gets 0 and column 5 gets 100; the unclipped
// ramp would give 100 and 150 there.
TEST(GouraudSpan, EndsOrderAndClipSqueezesTheRamp) {
    // Red ramps between the ends; green 255 marks every pixel written.
    struct Case {
        const char* name;
        int32_t firstX, firstRed, secondX, secondRed;
        // Both columns are inclusive and already clipped, so they can differ from the ends passed
        // in.
        int32_t fromX, toX;  // the pixels written
        uint32_t redAt[3];   // red at fromX, probeX and toX
        // A column between the ends where the slope shows. In the right-clip case red rises 180
        // over 9 steps, so column 633 holds 3 * 20 = 60.
        int32_t probeX;
    } cases[] = {
        {"unclipped ramp", 2, 0, 12, 200, 2, 12, {0, 100, 200}, 7},
        {"ends given right first", 12, 200, 2, 0, 2, 12, {0, 100, 200}, 7},
        {"equal x: one pixel in the first end's colour", 5, 90, 5, 10, 5, 5, {90, 90, 90}, 5},
        {"left clip squeezes the ramp onto the visible part", -10, 0, 10, 200, 0, 10, {0, 100, 200}, 5},
        {"right clip squeezes the other way", 630, 0, 650, 180, 630, 639, {0, 60, 180}, 633},
        {"both clips", -100, 0, 1000, 255, 0, 639, {0, 127, 255}, 319},
    };
    for (const Case& c : cases) {
        ZuOffscreenDevice device;
        span(device, 7, ZuSpanEnd{c.firstX, zuRgb(c.firstRed, 255, 0)},
             ZuSpanEnd{c.secondX, zuRgb(c.secondRed, 255, 0)});
        EXPECT_EQ(device.pixel(c.fromX, 7), zuRgb(c.redAt[0], 255, 0)) << c.name;
        EXPECT_EQ(device.pixel(c.probeX, 7), zuRgb(c.redAt[1], 255, 0)) << c.name;
        EXPECT_EQ(device.pixel(c.toX, 7), zuRgb(c.redAt[2], 255, 0)) << c.name;
        int written = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) written += device.pixel(x, y) != 0;
        }
        // Counting over the whole buffer also catches writes on other rows or beyond the clipped
        // ends.
        EXPECT_EQ(written, c.toX - c.fromX + 1) << c.name;
    }
}

// The cases include the nearest columns and rows outside, -1 with 640 and -1 with 480, and the
// 32-bit extremes, where careless width or address arithmetic would overflow.
TEST(GouraudSpan, SpansOffTheBufferDrawNothing) {
    struct Case {
        int32_t y, x0, x1;
    } cases[] = {
        {5, -20, -1}, {5, kMin, -1}, {5, 640, 700}, {5, 640, kMax}, {-1, 0, 639}, {480, 0, 639},
        {kMin, 0, 10}, {kMax, 0, 10},
    };
    for (const Case& c : cases) {
        ZuOffscreenDevice device;
        span(device, c.y, ZuSpanEnd{c.x0, 0xFFFFFF}, ZuSpanEnd{c.x1, 0xFFFFFF});
        // Compares against a device that was never drawn on, so the expected picture needs no
        // assumption about its text form.
        EXPECT_EQ(zuCoverage(device, 0, 0, 640, 480), zuCoverage(ZuOffscreenDevice(), 0, 0, 640, 480))
            << "row " << c.y << " from " << c.x0 << " to " << c.x1;
    }
}
