// Eight-pixel blocks of the textured span against the plain reference filler: long spans over power-of-two
// textures, mixed depth verdicts, texture coordinates at and beyond the edges, bit-identical buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "raster/raster.h"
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
            fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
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
        fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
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
        fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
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
        fillTexturedTriangle(fast.get(), &left, &right, &below);
        referenceTexturedTriangle(plain.get(), left, right, below);
        EXPECT_TRUE(zuSameBuffers(fast, plain)) << c.name;
    }
}
