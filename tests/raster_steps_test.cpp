// The 16.16 steps of spans and edges taken in float and double lanes against the integer divisions they
// replace: every pair of channel bytes over counts on both sides of 2^24, and edge columns up to the 32-bit
// ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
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

TEST(RasterSteps, SplitVertexEqualsTheIntegerDivisions) {
    // Rows and columns at the 32-bit ends and on the buffer, colours of every byte, the split row next to
    // either end and in between.
    std::mt19937 random(4242);
    const int32_t ends[] = {INT32_MIN, INT32_MIN + 1, -32768, -1, 0, 1, 639, 32767, INT32_MAX - 1, INT32_MAX};
    auto coordinate = [&]() {
        return random() % 4 == 0 ? ends[random() % 10] : int32_t(random() % 1300) - 330;
    };
    for (int i = 0; i < 300000; ++i) {
        ZuScreenVertex p0{}, p1{}, p2{};
        p0.x = coordinate();
        p2.x = coordinate();
        p1.x = coordinate();
        int32_t y0 = coordinate(), y2 = coordinate();
        if (y0 > y2) std::swap(y0, y2);
        if (int64_t(y2) - y0 < 2) continue;
        const int64_t span = int64_t(y2) - y0 - 1;
        const int64_t offset = random() % 3 == 0 ? 0 : random() % 3 == 0 ? span - 1 : int64_t(random() % uint64_t(span));
        p0.y = y0;
        p1.y = int32_t(y0 + 1 + offset);
        p2.y = y2;
        p0.color = uint32_t(random());
        p2.color = random() % 8 == 0 ? p0.color : uint32_t(random());
        const ZuScreenVertex fast = splitVertex(p0, p1, p2), plain = splitVertexPlain(p0, p1, p2);
        ASSERT_EQ(fast.x, plain.x) << p0.x << " " << p2.x << " " << y0 << " " << p1.y << " " << y2;
        ASSERT_EQ(fast.y, plain.y);
        ASSERT_EQ(fast.color, plain.color) << std::hex << p0.color << " " << p2.color;
    }
}

TEST(RasterSteps, PackedSplitFloatsAreTheScalarOnes) {
    // Random bit patterns (NaN, infinities, subnormals among them) and ordinary values, over rows at the
    // 32-bit ends and on the buffer: each of the four fields bit for bit.
    std::mt19937 random(99);
    auto value = [&]() {
        if (random() % 2) return float(int32_t(random() % 2001) - 1000) / 997.0f;
        float f;
        const uint32_t bits = uint32_t(random());
        std::memcpy(&f, &bits, 4);
        return f;
    };
    const int32_t rows[] = {INT32_MIN, -7, 0, 1, 2, 100, 479, INT32_MAX};
    for (int i = 0; i < 200000; ++i) {
        ZuScreenVertex p0{}, p1{}, p2{};
        p0.y = random() % 4 ? int32_t(random() % 480) : rows[random() % 8];
        p2.y = random() % 4 ? int32_t(random() % 480) : rows[random() % 8];
        p1.y = random() % 4 ? int32_t(random() % 480) : rows[random() % 8];
        for (ZuScreenVertex* p : {&p0, &p2}) {
            p->z = value();
            p->uOverW = value();
            p->vOverW = value();
            p->oneOverW = value();
        }
        ZuScreenVertex split{};
        splitFloats(p0, p1, p2, &split);
        const float plain[4] = {splitFloat(p0.z, p2.z, p0.y, p1.y, p2.y),
                                splitFloat(p0.uOverW, p2.uOverW, p0.y, p1.y, p2.y),
                                splitFloat(p0.vOverW, p2.vOverW, p0.y, p1.y, p2.y),
                                splitFloat(p0.oneOverW, p2.oneOverW, p0.y, p1.y, p2.y)};
        const float fast[4] = {split.z, split.uOverW, split.vOverW, split.oneOverW};
        ASSERT_EQ(std::memcmp(fast, plain, sizeof fast), 0) << p0.y << " " << p1.y << " " << p2.y;
    }
}
