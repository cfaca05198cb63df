// Both rasterizers against the plain reference fillers: random triangles, pixels and depths bit-identical.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "raster/raster.h"
#include "support/offscreen_device.h"
#include "support/raster_fixture.h"
#include "support/reference_raster.h"

namespace {

struct Range {
    const char* name;
    int32_t xMin, xMax, yMin, yMax;
    int count;
};

// Wide enough to cross every buffer edge, tall enough that rows far above the buffer are stepped over,
// and all within the 16.16 range (coordinates and differences below 32768).
const Range kRanges[] = {
    {"on screen", -20, 660, -20, 500, 300},
    {"crossing the edges", -400, 1040, -400, 880, 300},
    {"tall and wide", -16000, 16000, -16000, 16000, 150},
    {"small", 300, 306, 200, 206, 300},
};

class TriangleSource {
public:
    explicit TriangleSource(uint32_t seed) : random_(seed) {}

    ZuScreenVertex vertex(const Range& r) {
        ZuScreenVertex v;
        v.x = int32_t(pick(r.xMin, r.xMax));
        v.y = int32_t(pick(r.yMin, r.yMax));
        v.color = uint32_t(random_()) & 0xFFFFFF;
        v.z = uniform(-0.1f, 1.1f);
        v.oneOverW = uniform(0.05f, 1.0f);
        v.uOverW = uniform(-0.5f, 1.5f) * v.oneOverW;
        v.vOverW = uniform(-0.5f, 1.5f) * v.oneOverW;
        return v;
    }

    // Three vertices; one in four shares a row between two of them.
    void triangle(const Range& r, ZuScreenVertex* t) {
        for (int i = 0; i < 3; ++i) t[i] = vertex(r);
        if (pick(0, 3) == 0) t[pick(0, 2)].y = t[pick(0, 2)].y;
    }

    int64_t pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random_); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }

private:
    std::mt19937 random_;
};

std::string describe(const ZuScreenVertex* t) {
    std::string s;
    for (int i = 0; i < 3; ++i) {
        s += "(" + std::to_string(t[i].x) + ", " + std::to_string(t[i].y) + ", z " + std::to_string(t[i].z) + ") ";
    }
    return s;
}

uint32_t noise(int32_t col, int32_t row) { return (uint32_t(col) * 2654435761u ^ uint32_t(row) * 40503u) & 0xFFFFFF; }

bool sameBuffers(ZuOffscreenDevice& a, ZuOffscreenDevice& b) {
    return a.color == b.color && std::memcmp(a->depth16, b->depth16, 640 * 480 * sizeof(uint16_t)) == 0;
}

}  // namespace

TEST(RasterDifferential, GouraudMatchesTheReference) {
    TriangleSource source(1234);
    for (const Range& r : kRanges) {
        ZuOffscreenDevice fast, plain;
        for (int i = 0; i < r.count; ++i) {
            ZuScreenVertex t[3];
            source.triangle(r, t);
            fillGouraudTriangle(fast.get(), &t[0], &t[1], &t[2]);
            referenceGouraudTriangle(plain.get(), t[0], t[1], t[2]);
            ASSERT_TRUE(zuSameBuffers(fast, plain)) << r.name << ", triangle " << i << ": " << describe(t);
        }
    }
}

TEST(RasterDifferential, TexturedMatchesTheReference) {
    ZuTestTexture large(64, 32, noise), odd(7, 5, noise), deep(16, 16, noise, 32);
    struct Slots {
        const char* name;
        ZuTexture* slot[8];
    } configurations[] = {
        {"slot 0", {large.get()}},
        {"slots 0 and 3", {odd.get(), nullptr, nullptr, large.get()}},
        {"32-bit texture in slot 7", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, deep.get()}},
        {"no texture", {}},
    };
    TriangleSource source(99);
    for (const Slots& c : configurations) {
        for (const Range& r : kRanges) {
            ZuOffscreenDevice fast, plain;
            for (int s = 0; s < 8; ++s) fast->textures[s] = plain->textures[s] = c.slot[s];
            for (int i = 0; i < r.count; ++i) {
                ZuScreenVertex t[3];
                source.triangle(r, t);
                fast->drawStats.depthPassed += fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
                referenceTexturedTriangle(plain.get(), t[0], t[1], t[2]);
                if (!sameBuffers(fast, plain)) {
                    ASSERT_TRUE(zuSameBuffers(fast, plain))
                        << c.name << ", " << r.name << ", triangle " << i << ": " << describe(t);
                }
            }
        }
    }
}

TEST(RasterDifferential, RowsFarAboveTheBufferAreSteppedOverExactly) {
    // Tops millions of rows above the buffer: the stepped-over rows must leave every float where adding its
    // step row by row leaves it. Values near 2^20 with steps near their rounding unit keep the sums moving.
    ZuTestTexture large(64, 32, noise);
    TriangleSource source(7);
    for (int i = 0; i < 6; ++i) {
        ZuOffscreenDevice fast, plain;
        fast->textures[0] = plain->textures[0] = large.get();
        ZuScreenVertex t[3] = {source.vertex(kRanges[0]), source.vertex(kRanges[0]), source.vertex(kRanges[0])};
        t[0].y = int32_t(source.pick(-3000000, -1000000));
        t[0].z = 0.25f;
        t[0].oneOverW = 1048576.0f * (i + 1);
        t[0].uOverW = -1048576.0f;
        fast->drawStats.depthPassed += fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
        referenceTexturedTriangle(plain.get(), t[0], t[1], t[2]);
        ASSERT_TRUE(zuSameBuffers(fast, plain)) << "triangle " << i << ": " << describe(t);
        fillGouraudTriangle(fast.get(), &t[0], &t[1], &t[2]);
        referenceGouraudTriangle(plain.get(), t[0], t[1], t[2]);
        ASSERT_TRUE(zuSameBuffers(fast, plain)) << "Gouraud triangle " << i << ": " << describe(t);
    }
}

// Triangles of a few pixels, the spans the pixel-by-pixel loop takes, on a power-of-two texture over a
// depth buffer of random depths, with every float drawn from the values where the depth test and the
// texel index change their rule: the ends of 0 … 65535, D beyond 32 and 64 bits, NaN, infinities, zero and
// denormal 1/w, coordinates that clamp. Each corner lies in `area` and moves by up to `spread` columns.
void drawShortSpansWithEdgeCaseFloats(uint32_t seed, const Range& area, int64_t spread) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,       -0.0f,   0.5f,  1.0f,    1.0000077f, -2e-5f, -3e-5f, 65538.0f, 70000.0f,
                            1e30f,      -1e30f,  3e38f, -3e38f,  kNaN,       kInf,   -kInf,  1e-40f,   -1e-40f,
                            0.999999f, 1.5f,    -0.5f, 1e-30f, 4294967296.0f};
    ZuTestTexture texture(16, 8, noise);
    TriangleSource source(seed);
    auto pickValue = [&](int64_t ordinaryOneIn) {
        if (source.pick(1, ordinaryOneIn) == 1) return source.uniform(-0.2f, 1.2f);
        return values[source.pick(0, int64_t(sizeof values / sizeof values[0]) - 1)];
    };
    ZuOffscreenDevice fast, plain;
    fast->textures[0] = plain->textures[0] = texture.get();
    for (int i = 0; i < 640 * 480; ++i) fast->depth16[i] = plain->depth16[i] = uint16_t(source.pick(0, 65535));
    for (int i = 0; i < 4000; ++i) {
        ZuScreenVertex t[3];
        source.triangle(area, t);
        for (ZuScreenVertex& v : t) {
            v.x += int32_t(source.pick(-spread, spread));
            v.color = i % 2 ? 0xFFFFFF : v.color;
            v.z = pickValue(2);
            v.oneOverW = pickValue(2);
            v.uOverW = pickValue(3);
            v.vOverW = pickValue(3);
        }
        fast->drawStats.depthPassed += fillTexturedTriangle(fast.get(), &t[0], &t[1], &t[2]);
        referenceTexturedTriangle(plain.get(), t[0], t[1], t[2]);
        if (!sameBuffers(fast, plain)) {
            ASSERT_TRUE(zuSameBuffers(fast, plain)) << "triangle " << i << ": " << describe(t);
        }
    }
}

TEST(RasterDifferential, ShortSpansWithEdgeCaseFloatsMatchTheReference) {
    drawShortSpansWithEdgeCaseFloats(2024, kRanges[3], 300);
}

TEST(RasterDifferential, SpansOfOneAndTwoPixelsWithEdgeCaseFloatsMatchTheReference) {
    // Three columns wide: most rows are spans of one or two pixels, whose steps the packed walk takes
    // without a division.
    const Range narrow{"narrow", 300, 302, 200, 208, 0};
    drawShortSpansWithEdgeCaseFloats(77, narrow, 0);
}
