// The 16.16 steps of spans and edges taken in float and double lanes against the integer divisions they
// replace: every pair of channel bytes over counts on both sides of 2^24, and edge columns up to the 32-bit
// ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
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
                const int64_t a[3] = {colorChannel(fromColor, 0), colorChannel(fromColor, 8), colorChannel(fromColor, 16)};
                const int64_t b[3] = {colorChannel(toColor, 0), colorChannel(toColor, 8), colorChannel(toColor, 16)};
                int64_t fast[3], plain[3];
                colorSteps16Packed(a, b, count, fast);
                colorSteps16Plain(a, b, count, plain);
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
        EXPECT_EQ(edgeStepX16Packed(c.from, c.to, c.rows), edgeStepX16Plain(c.from, c.to, c.rows))
            << c.from << " to " << c.to << " over " << c.rows;
    }
    std::mt19937_64 random(77);
    for (int i = 0; i < 200000; ++i) {
        const int32_t from = int32_t(uint32_t(random()));
        const int32_t to = i % 2 ? int32_t(uint32_t(random())) : from + int32_t(random() % 2001) - 1000;
        const int64_t rows = i % 3 ? int64_t(random() % 4096) + 1 : int64_t(random() % 4294967295u) + 1;
        ASSERT_EQ(edgeStepX16Packed(from, to, rows), edgeStepX16Plain(from, to, rows))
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
        const ZuScreenVertex fast = splitVertexPacked(p0, p1, p2), plain = splitVertexPlain(p0, p1, p2);
        ASSERT_EQ(fast.x, plain.x) << p0.x << " " << p2.x << " " << y0 << " " << p1.y << " " << y2;
        ASSERT_EQ(fast.y, plain.y);
        ASSERT_EQ(fast.color, plain.color) << std::hex << p0.color << " " << p2.color;
    }
}

namespace {

// A float of random bits (NaN, infinities, subnormals among them) or an ordinary value.
float randomFloat(std::mt19937& random) {
    if (random() % 2) return float(int32_t(random() % 2001) - 1000) / 997.0f;
    float f;
    const uint32_t bits = uint32_t(random());
    std::memcpy(&f, &bits, 4);
    return f;
}

// Bit for bit, except that any NaN equals any NaN: which payload an operation on two NaNs keeps depends on
// the order of its operands, which IEEE 754 leaves open and no pixel can show (a NaN depth fails the test,
// a NaN texture coordinate takes texel 0 whatever its payload).
::testing::AssertionResult sameFloats(const float* fast, const float* plain, int count) {
    for (int i = 0; i < count; ++i) {
        if (std::isnan(fast[i]) && std::isnan(plain[i])) continue;
        if (std::memcmp(&fast[i], &plain[i], 4) != 0) {
            return ::testing::AssertionFailure() << "float " << i << ": " << fast[i] << " against " << plain[i];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(RasterSteps, PackedSplitFloatsAreThePlainOnes) {
    // Random floats over rows at the 32-bit ends and on the buffer: each of the four fields.
    std::mt19937 random(99);
    const int32_t rows[] = {INT32_MIN, -7, 0, 1, 2, 100, 479, INT32_MAX};
    for (int i = 0; i < 200000; ++i) {
        ZuScreenVertex p0{}, p1{}, p2{};
        p0.y = random() % 4 ? int32_t(random() % 480) : rows[random() % 8];
        p2.y = random() % 4 ? int32_t(random() % 480) : rows[random() % 8];
        p1.y = random() % 4 ? int32_t(random() % 480) : rows[random() % 8];
        for (ZuScreenVertex* p : {&p0, &p2}) {
            p->z = randomFloat(random);
            p->uOverW = randomFloat(random);
            p->vOverW = randomFloat(random);
            p->oneOverW = randomFloat(random);
        }
        ZuScreenVertex fastSplit{}, plainSplit{};
        splitFloatsPacked(p0, p1, p2, &fastSplit);
        splitFloatsPlain(p0, p1, p2, &plainSplit);
        const float fast[4] = {fastSplit.z, fastSplit.uOverW, fastSplit.vOverW, fastSplit.oneOverW};
        const float plain[4] = {plainSplit.z, plainSplit.uOverW, plainSplit.vOverW, plainSplit.oneOverW};
        ASSERT_TRUE(sameFloats(fast, plain, 4)) << p0.y << " " << p1.y << " " << p2.y;
    }
}

TEST(RasterSteps, PackedFloatStepsAreThePlainOnes) {
    // Random floats over counts from one pixel to beyond 2^24, where a count stops being exact.
    std::mt19937 random(5);
    const float counts[] = {1.0f, 2.0f, 3.0f, 7.0f, 639.0f, 16777216.0f, 16777217.0f, 4294967296.0f};
    for (int i = 0; i < 200000; ++i) {
        float from[4], to[4];
        for (int q = 0; q < 4; ++q) {
            from[q] = randomFloat(random);
            to[q] = randomFloat(random);
        }
        const float count = random() % 2 ? counts[random() % 8] : float(1 + random() % 2000);
        float fast[4], plain[4];
        floatStepsPacked(from, to, count, fast);
        floatStepsPlain(from, to, count, plain);
        ASSERT_TRUE(sameFloats(fast, plain, 4)) << "count " << count;
    }
}
