// Both rasterizers on hostile input: coordinates anywhere in 32 bits, non-finite floats. Nothing may be
// written outside the buffers, nothing may run for the rows it cannot draw, and no behaviour is undefined.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "support/offscreen_device.h"
#include "support/raster_fixture.h"

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Far more than a bounded walk takes, far less than walking every row of 32-bit coordinates would.
constexpr double kSecondsAllowed = 1.0 * ZU_TIME_SCALE;

constexpr size_t kGuardPixels = 640 * 4;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint16_t kGuardDepth = 0x5A5A;

// A device whose colour and depth buffers sit between guard bands, so a stray write shows without a sanitizer.
class GuardedDevice {
public:
    GuardedDevice()
        : color_((640 * 480 + 2 * kGuardPixels) * 3, kGuardByte), depth_(640 * 480 + 2 * kGuardPixels, kGuardDepth) {
        std::fill(color_.begin() + kGuardPixels * 3, color_.end() - kGuardPixels * 3, 0);
        std::fill(depth_.begin() + kGuardPixels, depth_.end() - kGuardPixels, 65535);
        ownColor_ = device_->colorBits;
        ownDepth_ = device_->depth16;
        device_->colorBits = color_.data() + kGuardPixels * 3;
        device_->depth16 = depth_.data() + kGuardPixels;
    }
    ~GuardedDevice() {
        device_->colorBits = ownColor_;
        device_->depth16 = ownDepth_;
    }
    GuardedDevice(const GuardedDevice&) = delete;
    GuardedDevice& operator=(const GuardedDevice&) = delete;

    ZuDevice* get() { return device_.get(); }

    bool guardsIntact() const {
        for (size_t i = 0; i < kGuardPixels * 3; ++i) {
            if (color_[i] != kGuardByte || color_[color_.size() - 1 - i] != kGuardByte) return false;
        }
        for (size_t i = 0; i < kGuardPixels; ++i) {
            if (depth_[i] != kGuardDepth || depth_[depth_.size() - 1 - i] != kGuardDepth) return false;
        }
        return true;
    }

    // Pixels of the buffer that are no longer zero.
    int64_t written() const {
        int64_t count = 0;
        for (size_t p = kGuardPixels; p < kGuardPixels + 640 * 480; ++p) {
            count += color_[3 * p] != 0 || color_[3 * p + 1] != 0 || color_[3 * p + 2] != 0;
        }
        return count;
    }

    // The covered columns of row y, as first and last, or (-1, -1) for none.
    std::pair<int, int> rowExtent(int y) const {
        int first = -1, last = -1;
        for (int x = 0; x < 640; ++x) {
            const uint8_t* p = color_.data() + (kGuardPixels + size_t(y) * 640 + size_t(x)) * 3;
            if (p[0] || p[1] || p[2]) {
                if (first < 0) first = x;
                last = x;
            }
        }
        return {first, last};
    }

private:
    ZuOffscreenDevice device_;
    std::vector<uint8_t> color_;
    std::vector<uint16_t> depth_;
    uint8_t* ownColor_;
    uint16_t* ownDepth_;
};

uint32_t white(int32_t, int32_t) { return 0xFFFFFF; }

struct Case {
    const char* name;
    int32_t x[3], y[3];
    int64_t writtenAtLeast, writtenAtMost;
};

const Case kCases[] = {
    {"corners at -2^31 and 2^31 - 1", {kMin, kMax, kMin}, {kMin, kMin, kMax}, 0, 640 * 480},
    {"the opposite corners", {kMax, kMin, kMax}, {kMax, kMax, kMin}, 0, 640 * 480},
    {"a sliver from corner to corner", {kMin, kMax, 0}, {kMin, kMax, 240}, 0, 640 * 480},
    // Over 2^32 rows both edge steps truncate to 0, so every row spans columns 0 to 639.
    {"rows from -2^31 to 2^31 - 1 over the screen", {0, 639, 320}, {kMin, kMin, kMax}, 640 * 480, 640 * 480},
    {"x at -2^31 and 2^31 - 1 on screen rows", {kMin, kMax, 0}, {10, 20, 400}, 1, 640 * 480},
    {"coordinates at ±40000 around the screen", {-40000, 80000, -40000}, {-40000, -40000, 80000}, 640 * 480,
     640 * 480},
    {"x differences of 80000", {-40000, 40000, 0}, {100, 200, 300}, 1000, 640 * 201},
    {"all rows far below", {10, 600, 300}, {1000000, 1000000, kMax}, 0, 0},
    {"all rows far above", {10, 600, 300}, {kMin, kMin + 5, -1}, 0, 0},
    {"a top far above, a bottom on screen", {10, 600, 300}, {kMin, -1000000000, 100}, 1, 101 * 640},
    {"one row at -2^31", {0, 100, 639}, {kMin, kMin, kMin}, 0, 0},
    {"one row at 2^31 - 1", {0, 100, 639}, {kMax, kMax, kMax}, 0, 0},
};

template <typename Draw>
void runCases(const char* rasterizer, Draw draw) {
    for (const Case& c : kCases) {
        GuardedDevice device;
        ZuScreenVertex v[3];
        for (int i = 0; i < 3; ++i) v[i] = zuVertex(c.x[i], c.y[i], 0xFFFFFF, 0.5f, 0.5f, 0.5f, 1.0f);
        const auto start = std::chrono::steady_clock::now();
        draw(device.get(), v);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(device.guardsIntact()) << rasterizer << ": " << c.name;
        EXPECT_LT(seconds, kSecondsAllowed) << rasterizer << ": " << c.name;
        const int64_t written = device.written();
        EXPECT_GE(written, c.writtenAtLeast) << rasterizer << ": " << c.name;
        EXPECT_LE(written, c.writtenAtMost) << rasterizer << ": " << c.name;
    }
}

}  // namespace

TEST(RasterHostile, GouraudStaysInsideTheBuffers) {
    runCases("Gouraud", [](ZuDevice* d, ZuScreenVertex* v) { fillGouraudTriangle(d, &v[0], &v[1], &v[2]); });
}

TEST(RasterHostile, TexturedStaysInsideTheBuffers) {
    ZuTestTexture texture(8, 8, white);
    runCases("textured", [&](ZuDevice* d, ZuScreenVertex* v) {
        d->textures[0] = texture.get();
        fillTexturedTriangle(d, &v[0], &v[1], &v[2]);
    });
}

TEST(RasterHostile, RowsAboveTheBufferAreSteppedOverLikeTheWholeWalk) {
    // The left edge runs from (-98000, -2^31) to (102000, 2^31 - 1): its 16.16 step truncates to 3, and
    // 2^31 rows of it reach column 304 by row 0, where the exact line would be at column 2000. The right
    // edge lies beyond column 639.
    for (bool textured : {false, true}) {
        GuardedDevice device;
        ZuTestTexture texture(8, 8, white);
        device.get()->textures[0] = texture.get();
        const ZuScreenVertex v[3] = {zuVertex(-98000, kMin), zuVertex(700, kMin), zuVertex(102000, kMax)};
        if (textured) {
            fillTexturedTriangle(device.get(), &v[0], &v[1], &v[2]);
        } else {
            fillGouraudTriangle(device.get(), &v[0], &v[1], &v[2]);
        }
        for (int y : {0, 240, 479}) {
            EXPECT_EQ(device.rowExtent(y), std::make_pair(304, 639)) << "row " << y << (textured ? " textured" : "");
        }
    }
}

TEST(RasterHostile, NonFiniteFloatsAreDefined) {
    ZuTestTexture texture(8, 8, [](int32_t col, int32_t row) {
        return zuRgb(uint32_t(col) * 30, uint32_t(row) * 30, 7);
    });
    struct FloatCase {
        const char* name;
        float z, uOverW, vOverW, oneOverW;
        bool colours;  // whether any pixel is coloured
    } cases[] = {
        {"NaN depth fails every pixel", kNaN, 0.5f, 0.5f, 1.0f, false},
        {"infinite depth fails every pixel", kInf, 0.5f, 0.5f, 1.0f, false},
        {"NaN coordinates clamp", 0.5f, kNaN, kNaN, 1.0f, true},
        {"zero 1/w makes w infinite and clamps", 0.5f, 0.5f, 0.5f, 0.0f, true},
        {"NaN 1/w clamps", 0.5f, 0.5f, 0.5f, kNaN, true},
        {"huge coordinates clamp", 0.5f, 3e38f, -3e38f, 1e-30f, true},
        {"huge steps overflow to infinity", 1e38f, 3e38f, 3e38f, 3e38f, false},
    };
    for (const FloatCase& c : cases) {
        GuardedDevice device;
        device.get()->textures[0] = texture.get();
        ZuScreenVertex v[3] = {zuVertex(10, -100, 0xFFFFFF, c.z, c.uOverW, c.vOverW, c.oneOverW),
                               zuVertex(300, 50, 0xFFFFFF, -c.z, -c.uOverW, c.vOverW, c.oneOverW),
                               zuVertex(-50, 400, 0xFFFFFF, c.z, c.uOverW, -c.vOverW, -c.oneOverW)};
        fillTexturedTriangle(device.get(), &v[0], &v[1], &v[2]);
        EXPECT_TRUE(device.guardsIntact()) << c.name;
        EXPECT_EQ(device.written() > 0, c.colours) << c.name;
    }
}

TEST(RasterHostile, SteppingOverRowsEndsWhenTheFloatsStopMoving) {
    // 2^31 rows above the buffer with u/w stepping by exactly 1 from -2^24: the sum keeps moving for 2^25
    // rows and then sticks at 2^24, so stepping over the rest costs nothing.
    ZuTestTexture texture(8, 8, white);
    GuardedDevice device;
    device.get()->textures[0] = texture.get();
    ZuScreenVertex v[3] = {zuVertex(0, kMin, 0xFFFFFF, 0.5f, -16777216.0f), zuVertex(639, kMin, 0xFFFFFF, 0.5f),
                           zuVertex(320, 0, 0xFFFFFF, 0.5f, 2147483648.0f - 16777216.0f)};
    const auto start = std::chrono::steady_clock::now();
    fillTexturedTriangle(device.get(), &v[0], &v[1], &v[2]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, kSecondsAllowed);
    EXPECT_TRUE(device.guardsIntact());
    EXPECT_GT(device.written(), 0);
}
