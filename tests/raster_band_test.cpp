// Row bands: a triangle filled band by band draws exactly the rows of the whole fill, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "raster/textured_blocks.h"
#include "support/offscreen_device.h"
#include "support/plain_paths.h"
#include "support/raster_fixture.h"

namespace {

uint32_t noise(int32_t col, int32_t row) { return (uint32_t(col) * 2654435761u ^ uint32_t(row) * 40503u) & 0xFFFFFF; }

// Triangles of every kind the fills meet: on the buffer, across its edges, far above it (the walk steps
// millions of rows before the band), coordinates beyond the 16.16 range, and floats that are NaN, infinite,
// huge or denormal.
class HostileSource {
public:
    explicit HostileSource(uint32_t seed) : random_(seed) {}

    void triangle(ZuScreenVertex* t) {
        const int kind = int(pick(0, 5));
        for (int i = 0; i < 3; ++i) {
            ZuScreenVertex& v = t[i];
            switch (kind) {
                case 0: v.x = int32_t(pick(0, 639)), v.y = int32_t(pick(0, 479)); break;
                case 1: v.x = int32_t(pick(-400, 1040)), v.y = int32_t(pick(-400, 880)); break;
                case 2: v.x = int32_t(pick(-16000, 16000)), v.y = int32_t(pick(-16000, 16000)); break;
                case 3: v.x = int32_t(pick(300, 310)), v.y = int32_t(pick(200, 210)); break;
                case 4: v.x = int32_t(pick(-20, 660)), v.y = int32_t(pick(-3000000, 500)); break;
                default:
                    v.x = int32_t(pick(INT32_MIN / 2, INT32_MAX / 2)), v.y = int32_t(pick(-2000, 2000));
                    break;
            }
            v.color = uint32_t(random_()) & 0xFFFFFF;
            v.z = value(-0.1f, 1.1f);
            v.oneOverW = value(0.05f, 1.0f);
            v.uOverW = value(-0.5f, 1.5f) * v.oneOverW;
            v.vOverW = value(-0.5f, 1.5f) * v.oneOverW;
        }
        if (pick(0, 3) == 0) t[pick(0, 2)].y = t[pick(0, 2)].y;
    }

    // Row cuts for two or three bands over the triangle's rows (and a little beyond), in order.
    std::vector<int32_t> cuts(const ZuScreenVertex* t) {
        const int32_t top = std::max(-5, std::min({t[0].y, t[1].y, t[2].y}));
        const int32_t bottom = std::min(485, std::max({t[0].y, t[1].y, t[2].y}));
        std::vector<int32_t> c{INT32_MIN};
        const int count = int(pick(1, 2));
        for (int i = 0; i < count; ++i) c.push_back(int32_t(pick(std::min(top, bottom), std::max(top, bottom) + 1)));
        std::sort(c.begin() + 1, c.end());
        c.push_back(INT32_MAX);
        return c;
    }

    int64_t pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random_); }

private:
    float value(float lo, float hi) {
        static const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 1e-40f, 0.0f, -0.0f,
                                    4294967296.0f};
        if (pick(0, 15) == 0) return odd[pick(0, int64_t(sizeof odd / sizeof odd[0]) - 1)];
        return std::uniform_real_distribution<float>(lo, hi)(random_);
    }

    std::mt19937 random_;
};

std::string describe(const ZuScreenVertex* t) {
    std::string s;
    for (int i = 0; i < 3; ++i) s += "(" + std::to_string(t[i].x) + ", " + std::to_string(t[i].y) + ") ";
    return s;
}

// Two devices of the same random depths (or 32-bit depths) and texture.
struct DevicePair {
    ZuOffscreenDevice whole, banded;
    std::vector<uint32_t> wholeDepth32, bandedDepth32;

    DevicePair(ZuTexture* texture, bool depth32, std::mt19937& random) {
        for (ZuOffscreenDevice* d : {&whole, &banded}) (*d)->textures[0] = texture;
        for (int i = 0; i < 640 * 480; ++i) whole->depth16[i] = banded->depth16[i] = uint16_t(random());
        if (depth32) {
            wholeDepth32.resize(640 * 480);
            for (uint32_t& d : wholeDepth32) d = uint32_t(random());
            bandedDepth32 = wholeDepth32;
            attach32(whole, wholeDepth32);
            attach32(banded, bandedDepth32);
        }
    }

    // The device frees its own depth buffers: the borrowed ones are given back before it goes.
    ~DevicePair() {
        whole->depth32 = nullptr;
        banded->depth32 = nullptr;
    }

    static void attach32(ZuOffscreenDevice& d, std::vector<uint32_t>& depth) {
        d->depth32 = depth.data();
        d->depthIs32 = 1;
        d->depthMax = 0xFFFFFFFFu;
    }

    bool same() {
        return whole.color == banded.color && wholeDepth32 == bandedDepth32 &&
               std::memcmp(whole->depth16, banded->depth16, 640 * 480 * sizeof(uint16_t)) == 0;
    }
};

// Fills each random triangle whole on one device and band by band on the other, the bands in a random
// order, and requires the buffers equal after each.
void checkBands(const char* name, ZuTexture* texture, bool depth32, bool textured, int count) {
    std::mt19937 random(77);
    HostileSource source(2027);
    DevicePair pair(texture, depth32, random);
    for (int i = 0; i < count; ++i) {
        ZuScreenVertex t[3];
        source.triangle(t);
        const std::vector<int32_t> cuts = source.cuts(t);
        std::vector<ZuRowBand> bands;
        for (size_t k = 0; k + 1 < cuts.size(); ++k) bands.push_back(ZuRowBand{cuts[k], cuts[k + 1]});
        std::shuffle(bands.begin(), bands.end(), random);
        if (textured) {
            // The bands count between them the pixels the whole fill counts as passing the depth test.
            const uint64_t wholePassed = fillTexturedTriangle(pair.whole.get(), &t[0], &t[1], &t[2]);
            uint64_t bandPassed = 0;
            for (const ZuRowBand& b : bands) {
                bandPassed += fillTexturedTriangle(pair.banded.get(), &t[0], &t[1], &t[2], b);
            }
            ASSERT_EQ(bandPassed, wholePassed) << name << ", triangle " << i << ": " << describe(t);
        } else {
            fillGouraudTriangle(pair.whole.get(), &t[0], &t[1], &t[2]);
            for (const ZuRowBand& b : bands) fillGouraudTriangle(pair.banded.get(), &t[0], &t[1], &t[2], b);
        }
        if (!pair.same()) {
            ASSERT_TRUE(zuSameBuffers(pair.banded, pair.whole)) << name << ", triangle " << i << ": " << describe(t);
            ASSERT_TRUE(false) << name << ", triangle " << i << ": 32-bit depths differ: " << describe(t);
        }
    }
}

// The lanes a test pins for its duration; the widest come back afterwards.
class PinnedLanes {
public:
    explicit PinnedLanes(ZuBlockLanes lanes) : pinned_(ZuSetBlockLanes(lanes)) {}
    ~PinnedLanes() { ZuSetBlockLanes(ZuWidestBlockLanes()); }
    bool pinned() const { return pinned_; }

private:
    bool pinned_;
};

}  // namespace

TEST(RasterBand, BandsOfAGouraudTriangleDrawItsWholeFill) { checkBands("Gouraud", nullptr, false, false, 600); }

TEST(RasterBand, BandsOfATexturedTriangleDrawItsWholeFillOnEveryPath) {
    ZuTestTexture square(256, 256, noise), odd(7, 5, noise);
    for (ZuBlockLanes lanes : {ZuBlockLanes::none, ZuBlockLanes::avx2, ZuBlockLanes::avx512, ZuBlockLanes::simd128}) {
        PinnedLanes pin(lanes);
        if (!pin.pinned()) continue;
        const std::string l = lanes == ZuBlockLanes::none   ? "no lanes"
                              : lanes == ZuBlockLanes::avx2 ? "256"
                              : lanes == ZuBlockLanes::avx512 ? "512" : "128";
        checkBands((l + ", power-of-two texture").c_str(), square.get(), false, true, 600);
        checkBands((l + ", 32-bit depth").c_str(), square.get(), true, true, 200);
        checkBands((l + ", odd texture").c_str(), odd.get(), false, true, 200);
        checkBands((l + ", no texture").c_str(), nullptr, false, true, 100);
    }
    ZuPlainPaths plain;
    checkBands("plain paths", square.get(), false, true, 600);
    checkBands("plain paths, 32-bit depth", square.get(), true, true, 200);
}

TEST(RasterBand, BandsOfAGouraudTriangleWithThePlainPathsDrawItsWholeFill) {
    ZuPlainPaths plain;
    checkBands("Gouraud, plain paths", nullptr, false, false, 600);
}
