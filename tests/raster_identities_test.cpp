// The exact shortcuts of the fast textured span against the forms they replace: the modulation for every
// pair of bytes, the float texel index over every float exponent and a dense sweep of values, and the eight
// and sixteen float sums taken at once against the sums added one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "raster/textured_blocks.h"

namespace {

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// trunc(trunc(size × t) − 0.5) with the product in double, clamped into the texture as the sampler clamps it.
int32_t doubleIndex(int32_t size, float t) {
    const double scaled = double(size) * double(t);
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483648.0) return size - 1;
    if (scaled <= -2147483649.0) return 0;
    const int32_t col = int32_t(double(int32_t(scaled)) - 0.5);
    return col < 0 ? 0 : col > size - 1 ? size - 1 : col;
}

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

TEST(RasterIdentities, ModulationEqualsTheDoubleFormForEveryPairOfBytes) {
    for (uint32_t c = 0; c < 256; ++c) {
        for (uint32_t t = 0; t < 256; ++t) {
            const double exact = double(c) * (1.0 / 256.0) * double(t) + 0.5;
            ASSERT_EQ(ZuModulateByte(c, t), uint32_t(int64_t(exact)) & 0xFF) << "c " << c << ", t " << t;
            ASSERT_LT(c * t + 128, 65536u);  // the 16-bit lanes of the blocks hold it
        }
    }
}

TEST(RasterIdentities, FloatTexelIndexEqualsTheDoubleFormForPowerOfTwoSizes) {
    // Scaling by a power of two changes only the exponent, so every exponent with a spread of mantissas
    // covers the product; every index boundary of every size is taken with both its neighbours.
    for (int32_t size = 2; size <= 4096; size *= 2) {
        const float fsize = float(size);
        for (uint32_t bits = 0; bits < 0x100000000ull - 0x4000; bits += 0x4001) {
            const float t = fromBits(bits);
            ASSERT_EQ(ZuTexelIndexPowerOfTwo(fsize, t), doubleIndex(size, t)) << "size " << size << ", t " << t;
        }
        for (int32_t j = -2; j <= size + 2; ++j) {
            const float edge = float(j) / fsize;  // exact: the index changes here
            const float near[] = {edge, std::nextafter(edge, -2.0f), std::nextafter(edge, 2.0f), edge + 0.5f / fsize};
            for (float t : near) {
                ASSERT_EQ(ZuTexelIndexPowerOfTwo(fsize, t), doubleIndex(size, t)) << "size " << size << ", t " << t;
            }
        }
        const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
        for (float t : specials) EXPECT_EQ(ZuTexelIndexPowerOfTwo(fsize, t), doubleIndex(size, t)) << t;
    }
}

TEST(RasterIdentities, EightSumsAtOnceEqualTheSumsOneByOne) {
    std::mt19937 random(77);
    auto bits = [&] { return uint32_t(random()); };
    int taken = 0;
    for (int i = 0; i < 2000000; ++i) {
        // Values of every binade; steps from far below to near the value's unit, halves of units, and zero.
        const float x = fromBits(bits());
        if (!std::isfinite(x)) continue;
        const int exponent = std::ilogb(x == 0.0f ? 1.0f : x);
        const int kind = i % 5;
        float s;
        if (kind == 0) {
            s = std::ldexp(float(int32_t(bits() % 64) - 32) / 2.0f, exponent - 23);  // whole and half units
        } else if (kind == 1) {
            s = 0.0f;
        } else {
            s = std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(random), exponent - int(bits() % 40));
        }
        float lanes[9];
        if (!ZuBlockLaneSums(ZuBlockLanes::avx2, x, s, 9, lanes) && !ZuBlockLaneSums(ZuBlockLanes::simd128, x, s, 9, lanes)) continue;
        ++taken;
        float sum = x;
        for (int k = 0; k < 9; ++k) {
            uint32_t expected, actual;
            std::memcpy(&expected, &sum, 4);
            std::memcpy(&actual, &lanes[k], 4);
            ASSERT_EQ(actual, expected) << "x " << x << ", s " << s << ", sum " << k;
            sum += s;
        }
    }
    if (ZuTexturedBlocksAvailable()) {
        EXPECT_GT(taken, 500000);
    }

    // Sums that reach a power of two at the ninth: below it the spacing halves, and a step a little beyond
    // a whole number of units rounds there to a value between the units.
    for (int e = -20; e <= 20; e += 5) {
        const float unit = std::ldexp(1.0f, e - 23);
        for (int j = 1; j <= 4; ++j) {
            for (float r : {-0.375f, -0.25f, 0.25f, 0.375f}) {
                const float x = std::ldexp(1.0f, e) + float(8 * j) * unit;
                const float step = -(float(j) + r) * unit;
                float lanes[9];
                if (!ZuBlockLaneSums(ZuBlockLanes::avx2, x, step, 9, lanes) && !ZuBlockLaneSums(ZuBlockLanes::simd128, x, step, 9, lanes)) continue;
                float sum = x;
                for (int k = 0; k < 9; ++k, sum += step) {
                    ASSERT_EQ(lanes[k], sum) << "x " << x << ", s " << step << ", sum " << k;
                }
            }
        }
    }
}

TEST(RasterIdentities, SumsStartingOnAPowerOfTwoMatchTheSumsOneByOne) {
    // On a power of two the spacing below is half the spacing above: a step toward zero of a quarter to
    // half a unit leaves x + s at x once rounded to the units above, but not to the half units below.
    const float unit = std::ldexp(1.0f, -23);  // the unit in the last place of values in [1, 2)
    const float fractions[] = {0.125f, 0.25f, 0.3f, 0.5f, 0.7f, 1.0f, 1.3f};
    for (float x : {1.0f, -1.0f, 0.5f, 1024.0f}) {
        for (float fraction : fractions) {
            for (float sign : {-1.0f, 1.0f}) {
                const float step = sign * fraction * unit * std::fabs(x);
                float lanes[9];
                if (!ZuBlockLaneSums(ZuBlockLanes::avx2, x, step, 9, lanes) && !ZuBlockLaneSums(ZuBlockLanes::simd128, x, step, 9, lanes)) continue;
                float sum = x;
                for (int k = 0; k < 9; ++k, sum += step) {
                    ASSERT_EQ(lanes[k], sum) << "x " << x << ", s " << step << ", sum " << k;
                }
            }
        }
    }
}

TEST(RasterIdentities, LaneSumsOfEveryWidthEqualTheSumsOneByOne) {
    // Runs of exact steps end inside a block at every lane; the block then goes on with a second run or
    // adds its sums one by one. Values of every binade, near powers of two, from zero, and not finite.
    std::mt19937 random(2027);
    auto bits = [&] { return uint32_t(random()); };
    int checked = 0, longRuns = 0;
    for (int i = 0; i < 300000; ++i) {
        float x = fromBits(bits());
        const int kind = i % 6;
        if (kind == 4) x = std::ldexp(random() % 2 ? 1.0f : -1.0f, int(bits() % 60) - 30);
        if (kind == 5) x = float(int32_t(bits() % 5) - 2) * 0.0f;
        const int exponent = std::isfinite(x) && x != 0.0f ? std::ilogb(x) : 0;
        float s;
        if (kind == 0) {
            s = std::ldexp(float(int32_t(bits() % 64) - 32) / 2.0f, exponent - 23);
        } else if (kind == 1) {
            s = bits() % 4 ? 0.0f : -0.0f;
        } else {
            s = std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(random), exponent - int(bits() % 30));
        }
        const int32_t count = 1 + int32_t(bits() % 70);
        float lanes[70];
        float d;
        if (ZuExactSumSteps(x, s, &d) >= 64) ++longRuns;
        ++checked;
        for (ZuBlockLanes width : {ZuBlockLanes::avx2, ZuBlockLanes::avx512, ZuBlockLanes::simd128}) {
            if (!ZuBlockLaneSums(width, x, s, count, lanes)) continue;  // the processor lacks the lanes
            float sum = x;
            for (int k = 0; k < count; ++k, sum += s) {
                ASSERT_EQ(bitsOf(lanes[k]), bitsOf(sum))
                    << "x " << x << ", s " << s << ", sum " << k << " of " << count << ", lanes " << int(width);
            }
        }
    }
    EXPECT_GT(longRuns, checked / 4);
}

TEST(RasterIdentities, ExactSumStepsHoldForEveryStepTheyCount) {
    // Each of the first steps a run counts is x + k·d exactly; near powers of two the count is small and
    // every step of it is checked.
    std::mt19937 random(31);
    for (int i = 0; i < 200000; ++i) {
        const int e = int(random() % 40) - 20;
        const float edge = std::ldexp(1.0f, e);
        const float unit = std::ldexp(1.0f, e - 24);  // the unit below the power of two
        const float x = random() % 2 ? edge - float(random() % 200) * unit : edge + float(random() % 200) * unit;
        const float s = std::uniform_real_distribution<float>(-8.0f, 8.0f)(random) * unit;
        float d;
        const int32_t steps = ZuExactSumSteps(x, s, &d);
        float sum = x;
        for (int32_t k = 0; k <= std::min(steps, 1000); ++k, sum += s) {
            ASSERT_EQ(bitsOf(sum), bitsOf(x + float(k) * d)) << "x " << x << ", s " << s << ", step " << k;
        }
    }
}

TEST(RasterIdentities, ExactSumStepsFindTiesAndTheNearestMultipleAtTheirEdges) {
    // A step halfway between two multiples of the unit ties at every addition and has no run; one just
    // beside it rounds to the nearer multiple. Values from the lowest binade with runs to the highest.
    for (int e : {-101, -40, -3, 0, 7, 60, 126}) {
        for (float sign : {1.0f, -1.0f}) {
            const float x = sign * std::ldexp(1.375f, e);
            const float unit = std::ldexp(1.0f, e - 23);
            for (int n : {0, 1, 2, 5, 1000}) {
                const float tie = (float(n) + 0.5f) * unit;
                float d = -1.0f;
                EXPECT_EQ(ZuExactSumSteps(x, tie, &d), 0) << "x " << x << ", s " << tie;
                EXPECT_EQ(ZuExactSumSteps(x, -tie, &d), 0) << "x " << x << ", s " << -tie;
                const float below = std::nextafter(tie, 0.0f), above = std::nextafter(tie, 1.0f);
                for (float s : {below, above, -below, -above}) {
                    const float nearest = std::copysign(float(std::fabs(s) < tie ? n : n + 1) * unit, s);
                    const int32_t steps = ZuExactSumSteps(x, s, &d);
                    EXPECT_GT(steps, 0) << "x " << x << ", s " << s;
                    EXPECT_EQ(d, nearest) << "x " << x << ", s " << s;
                    EXPECT_EQ(bitsOf(x + s), bitsOf(x + d)) << "x " << x << ", s " << s;
                }
            }
        }
    }
}
