// The blocks (eight and sixteen pixels) and the fast pixel loops of the textured span against the plain
// reference: long spans over power-of-two textures, mixed depth verdicts, texture coordinates at and beyond
// the edges, bit-identical buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "raster/textured_blocks.h"
#include "raster/textured_plan.h"
#include "support/offscreen_device.h"
#include "support/raster_fixture.h"
#include "support/reference_raster.h"

namespace {

uint32_t noise(int32_t col, int32_t row) { return (uint32_t(col) * 2654435761u ^ uint32_t(row) * 40503u) & 0xFFFFFF; }

// Both devices start from the same random depths, so passing and failing pixels mix inside a block.
void scatterDepths(ZuOffscreenDevice& a, ZuOffscreenDevice& b, std::mt19937& random) {
    for (int i = 0; i < 640 * 480; ++i) a->depth16[i] = b->depth16[i] = uint16_t(random() % 65536);
}

std::string describe(const ZuScreenVertex* t) {
    std::string s;
    for (int i = 0; i < 3; ++i) {
        s += "(" + std::to_string(t[i].x) + ", " + std::to_string(t[i].y) + ", z " + std::to_string(t[i].z) +
             ", u/w " + std::to_string(t[i].uOverW) + ", v/w " + std::to_string(t[i].vOverW) + ", 1/w " +
             std::to_string(t[i].oneOverW) + ") ";
    }
    return s;
}

}  // namespace

TEST(RasterBlocks, LongSpansMatchTheReference) {
    ZuTestTexture big(256, 256, noise), tiny(2, 2, noise), strip(4096, 2, noise), tall(2, 1024, noise);
    struct Case {
        const char* name;
        ZuTexture* texture;
        float zLow, zHigh;  // depth range of the vertices
        float uvLow, uvHigh;  // texture coordinates, beyond [0, 1] to reach the clamped edges
    } cases[] = {
        {"256 × 256, depths in range", big.get(), 0.0f, 1.0f, 0.0f, 1.0f},
        {"256 × 256, depths beyond both ends", big.get(), -0.01f, 1.01f, -0.2f, 1.2f},
        {"2 × 2, texel 0 and the last texel", tiny.get(), 0.2f, 0.8f, -1.0f, 2.0f},
        {"4096 × 2", strip.get(), 0.0f, 1.0f, -0.1f, 1.1f},
        {"2 × 1024", tall.get(), 0.0f, 1.0f, -0.1f, 1.1f},
    };
    std::mt19937 random(20261222);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (const Case& c : cases) {
        ZuOffscreenDevice fast, plain;
        fast->textures[0] = plain->textures[0] = c.texture;
        scatterDepths(fast, plain, random);
        for (int i = 0; i < 200; ++i) {
            ZuScreenVertex t[3];
            for (ZuScreenVertex& v : t) {
                v.x = pick(-300, 940);
                v.y = pick(-40, 520);
                v.color = uint32_t(random()) & 0xFFFFFF;
                v.z = uniform(c.zLow, c.zHigh);
                v.oneOverW = uniform(0.01f, 1.0f);
                v.uOverW = uniform(c.uvLow, c.uvHigh) * v.oneOverW;
                v.vOverW = uniform(c.uvLow, c.uvHigh) * v.oneOverW;
            }
            fast->drawStats.depthPassed += fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
            referenceTexturedTriangle(plain.get(), t[0], t[1], t[2]);
            ASSERT_TRUE(zuSameBuffers(fast, plain)) << c.name << ", triangle " << i << ": " << describe(t);
        }
    }
}

TEST(RasterBlocks, NonFiniteTextureCoordinatesMatchTheReference) {
    // 1/w of zero divides to infinity, and infinity times zero is NaN: the index clamps take over.
    ZuTestTexture big(256, 256, noise);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float oneOverW[2], uOverW[2], vOverW[2];
    } cases[] = {
        {"1/w zero at one end", {0.0f, 0.5f}, {0.25f, 0.25f}, {0.1f, 0.4f}},
        {"1/w zero, u/w zero", {0.0f, 0.0f}, {0.0f, 0.0f}, {0.3f, 0.3f}},
        {"1/w negative zero", {-0.0f, -0.0f}, {0.2f, -0.2f}, {0.0f, 0.5f}},
        {"infinite u/w", {0.5f, 0.5f}, {inf, -inf}, {0.2f, 0.2f}},
        {"NaN v/w", {0.5f, 0.5f}, {0.2f, 0.3f}, {nan, nan}},
        {"huge 1/w", {3e38f, 3e38f}, {1.0f, 2.0f}, {1e-30f, 1e-30f}},
    };
    for (const Case& c : cases) {
        ZuOffscreenDevice fast, plain;
        fast->textures[0] = plain->textures[0] = big.get();
        ZuScreenVertex t[3] = {
            zuVertex(-5, 10, 0xFFFFFF, 0.25f, c.uOverW[0], c.vOverW[0], c.oneOverW[0]),
            zuVertex(600, 10, 0x80FF40, 0.75f, c.uOverW[1], c.vOverW[1], c.oneOverW[1]),
            zuVertex(300, 60, 0x102030, 0.5f, c.uOverW[0], c.vOverW[1], c.oneOverW[1]),
        };
        fast->drawStats.depthPassed += fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
        referenceTexturedTriangle(plain.get(), t[0], t[1], t[2]);
        EXPECT_TRUE(zuSameBuffers(fast, plain)) << c.name;
    }
}

TEST(RasterBlocks, DepthsOutsideTheBufferRangeMatchTheReference) {
    // NaN, below zero and beyond 1: blocks holding such a depth are left to the pixel loop, mid-span.
    ZuTestTexture big(256, 256, noise);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float depths[][2] = {{-0.5f, 0.5f},     {0.5f, 1.5f},     {nan, 0.5f},
                               {-1e-5f, 1e-5f}, {1.0f, 1.0001f}, {5e9f, -5e9f}};
    for (const auto& z : depths) {
        ZuOffscreenDevice fast, plain;
        fast->textures[0] = plain->textures[0] = big.get();
        ZuScreenVertex t[3] = {zuVertex(0, 0, 0xFFFFFF, z[0], 0.0f, 0.0f, 1.0f),
                               zuVertex(639, 0, 0xFFFFFF, z[1], 1.0f, 0.0f, 1.0f),
                               zuVertex(0, 40, 0xFFFFFF, z[0], 0.0f, 1.0f, 1.0f)};
        fast->drawStats.depthPassed += fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
        referenceTexturedTriangle(plain.get(), t[0], t[1], t[2]);
        EXPECT_TRUE(zuSameBuffers(fast, plain)) << "z from " << z[0] << " to " << z[1];
    }
}

TEST(RasterBlocks, FloatSumsAtTiesAndBinadeEdgesMatchTheReference) {
    // One span of 513 pixels on row 0 whose step is exactly (end − start) / 512. Steps of half a unit in the
    // last place tie at every addition; sums that land on a power of two, or cross one, change their spacing.
    ZuTestTexture big(256, 256, noise);
    const float ulpHalf = std::ldexp(1.0f, -24);  // the unit in the last place of values in [0.5, 1)
    struct Case {
        const char* name;
        float start, end;  // of the quantity under test, over 512 pixels
        int quantity;      // 0 z, 1 u/w, 2 1/w
    } cases[] = {
        {"z ties: half a unit per pixel", 0.5f, 0.5f + 512 * ulpHalf / 2, 0},
        {"z at one and a half units", 0.75f, 0.75f + 512 * 1.5f * ulpHalf, 0},
        // 11/8 units down from 0.5 + 8 units: the ninth sum rounds below 0.5, where D drops to 32767.
        {"z reaches 0.5 at the ninth pixel", 0.5f + 8 * ulpHalf, 0.5f + 8 * ulpHalf - 512 * 1.375f * ulpHalf, 0},
        {"z crosses 0.5 upwards", 0.5f - 100 * ulpHalf, 0.5f + 3000 * ulpHalf, 0},
        {"u/w ties downwards from 1", 1.0f, 1.0f - 512 * ulpHalf, 1},
        {"u/w from zero", 0.0f, 0.25f, 1},
        {"u/w through zero", -0.125f, 0.125f, 1},
        {"1/w ties", 0.625f, 0.625f + 512 * ulpHalf / 2, 2},
        {"1/w steps below the last unit", 0.75f, 0.75f + 512 * ulpHalf / 4, 2},
    };
    for (const Case& c : cases) {
        ZuOffscreenDevice fast, plain;
        fast->textures[0] = plain->textures[0] = big.get();
        ZuScreenVertex left = zuVertex(0, 0, 0xFFFFFF, 0.4f, 0.1f, 0.2f, 0.9f);
        ZuScreenVertex right = zuVertex(512, 0, 0x4080C0, 0.4f, 0.9f, 0.3f, 0.9f);
        float* l[3] = {&left.z, &left.uOverW, &left.oneOverW};
        float* r[3] = {&right.z, &right.uOverW, &right.oneOverW};
        *l[c.quantity] = c.start;
        *r[c.quantity] = c.end;
        const ZuScreenVertex below = zuVertex(0, 1, 0xFFFFFF, 0.4f, 0.1f, 0.2f, 0.9f);
        fast->drawStats.depthPassed += fillTexturedTriangle(fast.get(), &left, &right, &below);
        referenceTexturedTriangle(plain.get(), left, right, below);
        EXPECT_TRUE(zuSameBuffers(fast, plain)) << c.name;
    }
}

namespace {

// The lanes a test pins for its duration; the widest come back afterwards.
class ZuPinnedLanes {
public:
    explicit ZuPinnedLanes(ZuBlockLanes lanes) : pinned_(ZuSetBlockLanes(lanes)) {}
    ~ZuPinnedLanes() { ZuSetBlockLanes(ZuWidestBlockLanes()); }
    bool pinned() const { return pinned_; }

private:
    bool pinned_;
};

const char* lanesName(ZuBlockLanes lanes) {
    return lanes == ZuBlockLanes::avx512    ? "512-bit lanes"
           : lanes == ZuBlockLanes::avx2    ? "256-bit lanes"
           : lanes == ZuBlockLanes::simd128 ? "128-bit lanes"
                                            : "no lanes";
}

// One span's pixels from a run's state, each rule as the pixel loop states it, leaving the state after them.
void referencePixels(ZuTexturedRun& run, int32_t pixels, const ZuTexture* texture, double depthMax) {
    for (int32_t i = 0; i < pixels; ++i, run.color += 3, ++run.depth) {
        const double scaled = depthMax * double(run.value[0]) + 0.5;
        if (scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0) {
            const uint32_t d = uint32_t(int64_t(scaled));
            if (!(uint32_t(*run.depth) < d)) {
                *run.depth = uint16_t(d);
                ++run.depthPassed;
                const float w = 1.0f / run.value[3];
                const uint32_t t = referenceFetchTexel(texture, run.value[1] * w, run.value[2] * w);
                const int32_t c[3] = {run.blue >> 16, run.green >> 16, run.red >> 16};
                const uint32_t tc[3] = {(t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF};
                for (int k = 0; k < 3; ++k) {
                    run.color[k] = uint8_t(int64_t(double(c[k]) * (1.0 / 256.0) * double(tc[k]) + 0.5) & 0xFF);
                }
            }
        }
        run.red += run.redStep;
        run.green += run.greenStep;
        run.blue += run.blueStep;
        for (int q = 0; q < 4; ++q) run.value[q] += run.step[q];
    }
    run.pixels -= pixels;
}

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A start value and step for one float of a span, of a kind that tests the lane sums.
struct SumCase {
    float x, s;
};

SumCase randomSum(std::mt19937& random, float low, float high) {
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    const float x = uniform(low, high);
    const int e = std::ilogb(x == 0.0f ? 1.0f : x);
    const float unit = std::ldexp(1.0f, e - 23);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    switch (random() % 10) {
        case 0: return {x, 0.0f};
        case 1: return {x, float(int(random() % 9) - 4) * 0.5f * unit};  // ties and whole units
        case 2: {
            // Crosses a power of two at a random pixel, either way.
            const float edge = std::ldexp(1.0f, e + 1);
            const float step = uniform(0.2f, 40.0f) * unit;
            return random() % 2 ? SumCase{edge - float(random() % 40) * step, step}
                                : SumCase{edge + float(random() % 40) * step * 2.0f, -step * 2.0f};
        }
        case 3: return {std::ldexp(1.0f, e), -uniform(0.0f, 1.5f) * unit};  // from a power of two toward zero
        case 4: return {random() % 2 ? 0.0f : -0.0f, uniform(-1e-3f, 1e-3f)};
        case 5: return {x, uniform(-1.0f, 1.0f) * std::ldexp(1.0f, e - 2 - int(random() % 4))};  // large steps
        case 6: return {random() % 2 ? nan : inf, uniform(-1e-3f, 1e-3f)};
        default: return {x, uniform(-1.0f, 1.0f) * std::ldexp(1.0f, e - int(random() % 30))};
    }
}

}  // namespace

TEST(RasterBlocks, SpansInEveryLaneWidthAndPixelLoopMatchThePixelRules) {
    // Spans of 8 to 300 pixels (1 to 300 for the pixel loops), filled by the blocks or a fast pixel loop and
    // finished by the pixel rules from where it left the run, against the pixel rules throughout: same
    // bytes, same depths, and the run left exactly where the pixel rules would have it. Each float mixes
    // ordinary steps, ties, binade crossings, zero steps and signed zeros, NaN and infinity; z reaches below
    // zero, beyond 1 and beyond 32 bits.
    ZuTestTexture big(256, 256, noise), small(8, 4, noise), tiny(2, 2, noise);
    ZuTexture* textures[] = {big.get(), small.get(), tiny.get()};
    const int32_t lengths[] = {8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 300, 1, 2, 3, 7};
    const struct {
        ZuBlockLanes lanes;  // none: the pixel loop below
        ZuBlockFill loop;
    } fillers[] = {{ZuBlockLanes::avx2, nullptr}, {ZuBlockLanes::avx512, nullptr}, {ZuBlockLanes::simd128, nullptr},
                   {ZuBlockLanes::none, powerOfTwoPixels}, {ZuBlockLanes::none, packedPixels}};
    for (const auto& filler : fillers) {
        const ZuBlockLanes lanes = filler.lanes;
        ZuPinnedLanes pin(lanes);
        if (!pin.pinned()) continue;
        const ZuBlockFill fill = filler.loop ? filler.loop : fillTexturedBlocks;
        const int lengthCount = filler.loop ? 17 : 13;
        std::mt19937 random(1234);
        int wholeSpans = 0, spans = 0;
        for (int i = 0; i < 40000; ++i, ++spans) {
            ZuTexture* texture = textures[random() % 3];
            ZuBlockTexels texels;
            ASSERT_TRUE(ZuBlockTexelsOf(texture, &texels));
            const int32_t n = random() % 3 ? lengths[random() % lengthCount] : int32_t(8 + random() % 200);
            std::vector<uint8_t> fastColor(size_t(3 * n)), plainColor;
            std::vector<uint16_t> fastDepth(static_cast<size_t>(n)), plainDepth;
            const int depthKind = random() % 4;
            for (int32_t k = 0; k < n; ++k) {
                fastColor[3 * k] = fastColor[3 * k + 1] = fastColor[3 * k + 2] = uint8_t(random());
                fastDepth[k] = depthKind == 0 ? 65535 : depthKind == 1 ? uint16_t(random() % 4) : uint16_t(random());
            }
            plainColor = fastColor;
            plainDepth = fastDepth;
            ZuTexturedRun start{};
            start.pixels = n;
            // Colour ramps between two bytes over the span, as the span's ends make them.
            int32_t* acc[3] = {&start.red, &start.green, &start.blue};
            int32_t* step[3] = {&start.redStep, &start.greenStep, &start.blueStep};
            for (int c = 0; c < 3; ++c) {
                const int32_t from = int32_t(random() % 256), to = int32_t(random() % 256);
                *acc[c] = from * 65536 + 0x8000;
                *step[c] = n > 1 ? (to - from) * 65536 / (n - 1) : 0;
            }
            const float zHigh = random() % 8 ? 1.0f : random() % 2 ? 1.1f : 1e6f;
            const SumCase sums[4] = {randomSum(random, -0.05f, zHigh), randomSum(random, -1.5f, 1.5f),
                                     randomSum(random, -1.5f, 1.5f), randomSum(random, 0.01f, 2.0f)};
            for (int q = 0; q < 4; ++q) {
                start.value[q] = sums[q].x;
                start.step[q] = sums[q].s;
            }
            const double depthMax = random() % 8 ? 65535.0 : random() % 2 ? 4294967295.0 : 1e12;

            ZuTexturedRun fast = start, plain = start;
            fast.color = fastColor.data();
            fast.depth = fastDepth.data();
            plain.color = plainColor.data();
            plain.depth = plainDepth.data();
            fill(&fast, texels, depthMax);
            const int32_t filled = n - fast.pixels;
            ASSERT_TRUE(filled >= 0 && filled <= n);
            referencePixels(plain, filled, texture, depthMax);
            const std::string where = std::string(filler.loop == powerOfTwoPixels ? "power-of-two loop"
                                                  : filler.loop                   ? "packed loop"
                                                                                  : lanesName(lanes)) +
                                      ", span " + std::to_string(i) + " of " +
                                      std::to_string(n) + ", left at " + std::to_string(filled);
            ASSERT_EQ(fast.color - fastColor.data(), 3 * filled) << where;
            ASSERT_EQ(fast.depth - fastDepth.data(), filled) << where;
            ASSERT_EQ(fast.red, plain.red) << where;
            ASSERT_EQ(fast.green, plain.green) << where;
            ASSERT_EQ(fast.blue, plain.blue) << where;
            ASSERT_EQ(fast.depthPassed, plain.depthPassed) << where;
            for (int q = 0; q < 4; ++q) {
                ASSERT_EQ(bitsOf(fast.value[q]), bitsOf(plain.value[q]))
                    << where << ", float " << q << " from " << sums[q].x << " by " << sums[q].s;
            }
            referencePixels(fast, fast.pixels, texture, depthMax);
            referencePixels(plain, plain.pixels, texture, depthMax);
            ASSERT_EQ(fastColor, plainColor) << where;
            ASSERT_EQ(fastDepth, plainDepth) << where;
            if (filled == n) ++wholeSpans;
        }
        // The blocks take most spans whole (the eight-pixel ones leave their last pixels).
        if (lanes == ZuBlockLanes::avx512 || filler.loop) {
            EXPECT_GT(wholeSpans, spans / 2);
        }
    }
}

TEST(RasterBlocks, TrianglesInEveryLaneWidthMatchTheReference) {
    ZuTestTexture big(256, 256, noise);
    for (ZuBlockLanes lanes : {ZuBlockLanes::none, ZuBlockLanes::avx2, ZuBlockLanes::avx512, ZuBlockLanes::simd128}) {
        ZuPinnedLanes pin(lanes);
        if (!pin.pinned()) continue;
        std::mt19937 random(99);
        auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
        ZuOffscreenDevice fast, plain;
        fast->textures[0] = plain->textures[0] = big.get();
        scatterDepths(fast, plain, random);
        for (int i = 0; i < 100; ++i) {
            ZuScreenVertex t[3];
            for (ZuScreenVertex& v : t) {
                v.x = int32_t(random() % 900) - 130;
                v.y = int32_t(random() % 560) - 40;
                v.color = uint32_t(random()) & 0xFFFFFF;
                v.z = uniform(-0.01f, 1.01f);
                v.oneOverW = uniform(0.01f, 1.0f);
                v.uOverW = uniform(-0.2f, 1.2f) * v.oneOverW;
                v.vOverW = uniform(-0.2f, 1.2f) * v.oneOverW;
            }
            fast->drawStats.depthPassed += fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
            referenceTexturedTriangle(plain.get(), t[0], t[1], t[2]);
            ASSERT_TRUE(zuSameBuffers(fast, plain)) << lanesName(lanes) << ", triangle " << i << ": " << describe(t);
        }
    }
}

namespace {

// A span of depths.size() pixels with the given floats and fixed colour ramps, filled by the blocks of the
// pinned lanes and by the pixel rules up to where the blocks left it, from the same colours and depths:
// expects the same bytes, depths, counts and floats' bits, and returns the pixels the blocks filled.
int32_t blocksAgainstPixelRules(const ZuTexture* texture, const float* value, const float* step,
                                const std::vector<uint16_t>& depths, double depthMax, const std::string& where) {
    ZuBlockTexels texels;
    EXPECT_TRUE(ZuBlockTexelsOf(texture, &texels));
    const int32_t n = int32_t(depths.size());
    std::vector<uint8_t> fastColor(size_t(3 * n), 7), plainColor = fastColor;
    std::vector<uint16_t> fastDepth = depths, plainDepth = depths;
    ZuTexturedRun start{};
    start.pixels = n;
    start.red = 40 * 65536 + 0x8000;
    start.green = 200 * 65536 + 0x8000;
    start.blue = 90 * 65536 + 0x8000;
    start.redStep = 1000;
    start.greenStep = -700;
    start.blueStep = 300;
    for (int q = 0; q < 4; ++q) {
        start.value[q] = value[q];
        start.step[q] = step[q];
    }
    ZuTexturedRun fast = start, plain = start;
    fast.color = fastColor.data();
    fast.depth = fastDepth.data();
    plain.color = plainColor.data();
    plain.depth = plainDepth.data();
    fillTexturedBlocks(&fast, texels, depthMax);
    const int32_t filled = n - fast.pixels;
    referencePixels(plain, filled, texture, depthMax);
    const std::string at = where + ", left at " + std::to_string(filled);
    EXPECT_EQ(fast.red, plain.red) << at;
    EXPECT_EQ(fast.green, plain.green) << at;
    EXPECT_EQ(fast.blue, plain.blue) << at;
    EXPECT_EQ(fast.depthPassed, plain.depthPassed) << at;
    for (int q = 0; q < 4; ++q) EXPECT_EQ(bitsOf(fast.value[q]), bitsOf(plain.value[q])) << at << ", float " << q;
    EXPECT_EQ(fastColor, plainColor) << at;
    EXPECT_EQ(fastDepth, plainDepth) << at;
    return filled;
}

}  // namespace

TEST(RasterBlocks, BlocksStopAtTheBlockWhoseDepthLeavesThirtyTwoBits) {
    // z rises by 1 a pixel in one binade, and from pixel p on its depth is beyond the signed 32-bit range of
    // the blocks' depth lanes; every float runs exactly in its binade, so whole blocks run up to that block.
    // The blocks must stop at the block that holds p, with the run, and every float's bits, where the pixel
    // rules leave them after those pixels.
    ZuTestTexture big(256, 256, noise);
    const std::vector<uint16_t> depths(100, 65535);
    for (ZuBlockLanes lanes : {ZuBlockLanes::avx2, ZuBlockLanes::avx512, ZuBlockLanes::simd128}) {
        ZuPinnedLanes pin(lanes);
        if (!pin.pinned()) continue;
        const int32_t block = lanes == ZuBlockLanes::avx512 ? 16 : lanes == ZuBlockLanes::avx2 ? 8 : 4;
        for (int32_t p : {3, 8, 20, 37, 64, 90}) {
            // 50000 × 42949 is below 2^31 and 50000 × 42950 is not.
            const float value[4] = {float(42950 - p), 0.3f, 0.6f, 1.25f}, step[4] = {1.0f, 1e-3f, -1e-3f, 1e-3f};
            const std::string where = std::string(lanesName(lanes)) + ", depth beyond 2^31 from pixel " + std::to_string(p);
            EXPECT_EQ(blocksAgainstPixelRules(big.get(), value, step, depths, 50000.0, where), p / block * block) << where;
        }
    }
}

TEST(RasterBlocks, SpansWhoseOneOverWOrDepthDoesNotStepMatchThePixelRules) {
    // A 1/w that does not step has its reciprocal taken once for the span, and a z that does not step as well
    // its depth values; a zero one (of either sign, whose lanes do change: −0 + 0 is +0) is taken block by
    // block. NaN, infinity and a depth beyond 32 bits as well.
    ZuTestTexture big(256, 256, noise);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float ws[] = {0.75f, 3.0f, -0.0f, 0.0f, nan, inf, 1e-30f};
    const float zs[] = {0.3f, 0.999f, -0.0f, 0.0f, nan, 1e6f, -0.2f};
    std::vector<uint16_t> depths(75, 65535);  // every third pixel fails at z above 0.02
    for (size_t i = 0; i < depths.size(); i += 3) depths[i] = 1000;
    for (ZuBlockLanes lanes : {ZuBlockLanes::avx2, ZuBlockLanes::avx512, ZuBlockLanes::simd128}) {
        ZuPinnedLanes pin(lanes);
        if (!pin.pinned()) continue;
        for (int c = 0; c < 2 * 7 * 7; ++c) {
            const float w = ws[c % 7], z = zs[c / 7 % 7], zStep = c < 49 ? 0.0f : 0.004f;
            // u/w from just above 0 across several binades, v/w in one.
            const float value[4] = {z, 0.001f, 0.6f, w}, step[4] = {zStep, 0.013f, -1e-3f, 0.0f};
            const std::string where = std::string(lanesName(lanes)) + ", 1/w " + std::to_string(w) + ", z " +
                                      std::to_string(z) + " by " + std::to_string(zStep);
            const int32_t filled = blocksAgainstPixelRules(big.get(), value, step, depths, 65535.0, where);
            if (z == z && z < 1.0f) {
                EXPECT_GE(filled, 75 - 15) << where;
            }
        }
    }
}
