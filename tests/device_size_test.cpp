// Devices of any size: the sizes refused, the buffers and state of a sized device, its clear, and frames at
// sizes of every shape that are the same bytes on the plain paths, every lane width and every thread count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/device.h"
#include "raster/raster.h"
#include "raster/textured_blocks.h"
#include "support/pipeline_scene.h"
#include "support/plain_paths.h"

namespace {

struct Size {
    int32_t width;
    int32_t height;
};

std::string named(Size s) { return std::to_string(s.width) + " × " + std::to_string(s.height); }

// One pixel, one row, one column, odd sides, rows that no lane width divides (1001 = 7 · 11 · 13, spans of
// every length past the 16-pixel blocks), the common wide frame and the widest one.
const Size kSizes[] = {{1, 1}, {7, 3}, {1, 300}, {500, 1}, {2, 2}, {1001, 37}, {1920, 1080}, {8192, 16}};

// 0: one per processor.
const uint32_t kThreadCounts[] = {1, 3, 0};

// The colour rows without their padding, and the depth values.
std::vector<uint8_t> colorRows(const ZuDevice& device) {
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < device.height; ++y) {
        const uint8_t* row = device.colorBits + size_t(y) * size_t(device.pitch);
        rows.insert(rows.end(), row, row + 3 * size_t(device.width));
    }
    return rows;
}
std::vector<uint16_t> depths(const ZuDevice& device) {
    return std::vector<uint16_t>(device.depth16, device.depth16 + size_t(device.width) * size_t(device.height));
}

// The padding bytes after every row, in order.
std::vector<uint8_t> padding(const ZuDevice& device) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < device.height; ++y) {
        const uint8_t* row = device.colorBits + size_t(y) * size_t(device.pitch);
        bytes.insert(bytes.end(), row + 3 * size_t(device.width), row + device.pitch);
    }
    return bytes;
}

// Sets every padding byte to 0x77, a mark that no clear or draw writes.
void markPadding(ZuDevice* device) {
    for (int32_t y = 0; y < device->height; ++y) {
        uint8_t* row = device->colorBits + size_t(y) * size_t(device->pitch);
        std::memset(row + 3 * device->width, 0x77, size_t(device->pitch - 3 * device->width));
    }
}

bool paddingMarked(const ZuDevice& device) {
    for (uint8_t byte : padding(device)) {
        if (byte != 0x77) return false;
    }
    return true;
}

// A sized frame with the demo's camera and a lens of the frame's aspect: a height field lit and textured with
// a 16 × 16 texture (the block fillers' kind), the same field in stored colours (the Gouraud fill), then the
// demo's pyramid with a 7 × 5 texture, twice, at an angle.
struct SizedFrame {
    ZuDevice device;
    ZuTestStream lit{ZuFormatPositionNormalTex1};
    ZuTestStream colored{ZuFormatPositionDiffuse};
    ZuTestStream pyramid{ZuFormatPositionNormalTex1};
    ZuGradientTexture square{16, 16};
    ZuGradientTexture odd{7, 5};

    explicit SizedFrame(Size size) {
        EXPECT_TRUE(ZuDeviceInitializeOffscreenSize(&device, size.width, size.height));
        ZuUseDemoCamera(&device, float(size.width) / float(size.height));
        ZuAddHeightField(&lit, 48);
        ZuAddHeightField(&colored, 48);
        ZuAddDemoPyramid(&pyramid);
        markPadding(&device);
    }

    // The frame's colour rows and depths, once its padding is found as it was marked.
    void expectSame(const std::vector<uint8_t>& color, const std::vector<uint16_t>& depth, const std::string& what) {
        EXPECT_EQ(colorRows(device), color) << what;
        EXPECT_EQ(depths(device), depth) << what;
        EXPECT_TRUE(paddingMarked(device)) << what << ": the padding was written";
    }

    void draw(uint32_t threads, int degrees) {
        ZuDeviceSetThreads(&device, threads);
        ZuDeviceClear(&device, 1.0f);
        device.world = ZuDemoWorld(10);
        device.textures[0] = square.get();
        lit.bind(&device);
        ZuDeviceDraw(&device);
        device.world = ZuDemoWorld(degrees / 3);
        device.world[12] -= 30.0f;
        colored.bind(&device);
        ZuDeviceDraw(&device);
        device.textures[0] = odd.get();
        for (float offset : {0.0f, 15.0f}) {
            device.world = ZuDemoWorld(degrees);
            device.world[12] += offset * 0.6f;
            device.world[13] += offset * 0.3f;
            device.world[14] += offset;
            pyramid.bind(&device);
            ZuDeviceDraw(&device);
        }
    }
};

}  // namespace

TEST(DeviceSize, RefusesSidesOutsideOneTo8192AndChangesNothing) {
    const Size refused[] = {{0, 5},    {5, 0},    {-1, 1},       {1, -1},       {8193, 1},
                            {1, 8193}, {0, 0},    {INT32_MIN, 1}, {1, INT32_MAX}, {9000, 10}};
    for (const Size& s : refused) {
        ZuDevice device;
        const ZuMatrix viewport = device.viewportMatrix;
        EXPECT_FALSE(ZuDeviceInitializeOffscreenSize(&device, s.width, s.height)) << named(s);
        EXPECT_EQ(device.colorBits, nullptr) << named(s);
        EXPECT_EQ(device.depth16, nullptr) << named(s);
        EXPECT_EQ(device.width, 0) << named(s);
        EXPECT_EQ(device.height, 0) << named(s);
        EXPECT_EQ(device.pitch, 0) << named(s);
        EXPECT_EQ(std::memcmp(&device.viewportMatrix, &viewport, sizeof viewport), 0) << named(s);
        EXPECT_FALSE(ZuDeviceClear(&device, 1.0f)) << named(s);
    }
    // A device with a colour buffer keeps it, whichever call made it.
    ZuDevice sized, plain;
    ASSERT_TRUE(ZuDeviceInitializeOffscreenSize(&sized, 7, 3));
    ASSERT_TRUE(ZuDeviceInitializeOffscreen(&plain));
    for (ZuDevice* device : {&sized, &plain}) {
        uint8_t* const bits = device->colorBits;
        const int32_t width = device->width;
        EXPECT_FALSE(ZuDeviceInitializeOffscreenSize(device, 20, 20));
        EXPECT_FALSE(ZuDeviceInitializeOffscreen(device));
        EXPECT_EQ(device->colorBits, bits);
        EXPECT_EQ(device->width, width);
    }
}

TEST(DeviceSize, TheBuffersHaveTheSizeAndThePitchRuleAndTheViewportIsTheWholeFrame) {
    EXPECT_EQ(ZuFramePitch(1), 4);
    EXPECT_EQ(ZuFramePitch(2), 8);
    EXPECT_EQ(ZuFramePitch(4), 12);
    EXPECT_EQ(ZuFramePitch(7), 24);
    EXPECT_EQ(ZuFramePitch(640), 1920);
    EXPECT_EQ(ZuFramePitch(8192), 24576);
    for (const Size& s : kSizes) {
        ZuDevice device;
        ASSERT_TRUE(ZuDeviceInitializeOffscreenSize(&device, s.width, s.height)) << named(s);
        EXPECT_EQ(device.width, s.width);
        EXPECT_EQ(device.height, s.height);
        EXPECT_EQ(device.pitch, ZuFramePitch(s.width));
        EXPECT_EQ(device.pitch % 4, 0);
        EXPECT_EQ(colorRows(device), std::vector<uint8_t>(size_t(s.width) * size_t(s.height) * 3, 0)) << named(s);
        EXPECT_EQ(depths(device), std::vector<uint16_t>(size_t(s.width) * size_t(s.height), 0xFFFF)) << named(s);
        // The viewport of the whole frame, and the state of the 640 × 480 call otherwise.
        ZuDevice reference;
        const ZuViewport whole{0, 0, uint32_t(s.width), uint32_t(s.height), 0.0f, 1.0f};
        ZuDeviceSetViewport(&reference, &whole);
        EXPECT_EQ(std::memcmp(&device.viewportMatrix, &reference.viewportMatrix, sizeof reference.viewportMatrix), 0)
            << named(s);
        ZuDevice standard;
        ASSERT_TRUE(ZuDeviceInitializeOffscreen(&standard));
        EXPECT_EQ(device.stateBits, standard.stateBits);
        EXPECT_EQ(device.depthMax, standard.depthMax);
        EXPECT_EQ(std::memcmp(&device.projectionWindowMatrix, &standard.projectionWindowMatrix,
                              sizeof standard.projectionWindowMatrix),
                  0);
        EXPECT_EQ(std::memcmp(&device.material, &standard.material, sizeof standard.material), 0);
    }
}

TEST(DeviceSize, TheClearCoversEveryPixelAndLeavesThePaddingOnEveryThreadCount) {
    for (const Size& s : kSizes) {
        for (uint32_t threads : kThreadCounts) {
            ZuDevice device;
            ASSERT_TRUE(ZuDeviceInitializeOffscreenSize(&device, s.width, s.height));
            ZuDeviceSetThreads(&device, threads);
            markPadding(&device);
            ASSERT_TRUE(ZuDeviceClear(&device, 0.5f));
            std::vector<uint8_t> blue(size_t(s.width) * size_t(s.height) * 3, 0);
            for (size_t i = 0; i < blue.size(); i += 3) blue[i] = 0xFF;
            EXPECT_EQ(colorRows(device), blue) << named(s) << ", " << threads << " threads";
            EXPECT_EQ(depths(device), std::vector<uint16_t>(size_t(s.width) * size_t(s.height), 32768))
                << named(s) << ", " << threads << " threads";
            EXPECT_TRUE(paddingMarked(device)) << named(s) << ", " << threads << " threads";
        }
    }
}

TEST(DeviceSize, FramesAreTheSameOnThePlainPathsEveryLaneWidthAndEveryThreadCount) {
    for (const Size& s : kSizes) {
        std::vector<uint8_t> color;
        std::vector<uint16_t> depth;
        {
            ZuPlainPaths plain;
            SizedFrame reference(s);
            reference.draw(1, 30);
            color = colorRows(reference.device);
            depth = depths(reference.device);
            EXPECT_TRUE(paddingMarked(reference.device)) << named(s) << ": the padding was written";
            if (s.width * s.height >= 1000) {
                size_t drawn = 0;
                for (size_t i = 0; i < color.size(); i += 3) drawn += color[i] != 0xFF || color[i + 1] || color[i + 2];
                EXPECT_GT(drawn, 200u) << named(s) << ": the scene shows";
            }
            for (uint32_t threads : kThreadCounts) {
                SizedFrame frame(s);
                frame.draw(threads, 30);
                frame.expectSame(color, depth, named(s) + ", plain, " + std::to_string(threads) + " threads");
            }
        }
        for (ZuBlockLanes lanes : {ZuBlockLanes::avx512, ZuBlockLanes::avx2, ZuBlockLanes::none}) {
            if (!ZuSetBlockLanes(lanes)) continue;
            for (uint32_t threads : kThreadCounts) {
                SizedFrame frame(s);
                frame.draw(threads, 30);
                frame.expectSame(color, depth, named(s) + ", lanes " + std::to_string(int(lanes)) + ", " +
                                                   std::to_string(threads) + " threads");
            }
        }
        ZuSetBlockLanes(ZuWidestBlockLanes());
    }
}
