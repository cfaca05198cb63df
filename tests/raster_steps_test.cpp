// The 16.16 steps of spans and edges taken in float and double lanes against the integer divisions they
// replace: every pair of channel bytes over counts on both sides of 2^24, and edge columns up to the 32-bit
// ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "raster/edge_walk.h"

TEST(RasterSteps, ColourStepsInFloatLanesEqualTheIntegerDivision) {
    // 2^24 is where a count stops being exact in float; 2^32 − 1 is the widest span of 32-bit columns.
    const int64_t counts[] = {1,     2,     3,        5,        7,        255,      256,        641,
                              65535, 65536, 16777215, 16777216, 16777217, 33554433, 2147483648, 4294967295};
    for (int64_t count : counts) {
        for (uint32_t from = 0; from < 256; ++from) {
            for (uint32_t to = 0; to < 256; ++to) {
                // Three different pairs in the three channels, and a top byte that no channel reads.
                const uint32_t fromColor = from | ((to ^ 0x5A) << 8) | (255 - from) << 16 | 0xC3000000u;
                const uint32_t toColor = to | ((from ^ 0xA5) << 8) | (255 - to) << 16;
                int64_t fast[3], plain[3];
                colorSteps16(fromColor, toColor, count, fast);
                colorSteps16Plain(fromColor, toColor, count, plain);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(fast[c], plain[c]) << "count " << count << ", from " << fromColor << ", to " << toColor
                                                 << ", channel " << c;
                }
            }
        }
    }
}

TEST(RasterSteps, EdgeStepInDoubleEqualsTheIntegerDivision) {
    struct Case {
        int32_t from, to;
        int64_t rows;
    };
    const Case cases[] = {
        {0, 1, 1},         {0, -1, 3},        {5, 5, 7},         {-7, 9, 3},
        {-16000, 16000, 479},                 {16000, -16000, 32000},
        {INT32_MIN, INT32_MAX, 1},            {INT32_MAX, INT32_MIN, 1},
        {INT32_MIN, INT32_MAX, 3},            {INT32_MAX, INT32_MIN, 4294967295},
        {0, INT32_MAX, 65536},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edgeStepX16(c.from, c.to, c.rows), ZuStep16Make(c.from, c.to, c.rows).step)
            << c.from << " to " << c.to << " over " << c.rows;
    }
    std::mt19937_64 random(77);
    for (int i = 0; i < 200000; ++i) {
        const int32_t from = int32_t(uint32_t(random()));
        const int32_t to = i % 2 ? int32_t(uint32_t(random())) : from + int32_t(random() % 2001) - 1000;
        const int64_t rows = i % 3 ? int64_t(random() % 4096) + 1 : int64_t(random() % 4294967295u) + 1;
        ASSERT_EQ(edgeStepX16(from, to, rows), ZuStep16Make(from, to, rows).step)
            << from << " to " << to << " over " << rows;
    }
}
