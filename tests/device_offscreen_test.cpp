// Off-screen devices made in one call: the state and the bytes of a device on a window, the buffers they
// own, and the colour buffer written as PNG or BMP.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"
#include "platform/image_file.h"
#include "support/headless_fixture.h"
#include "support/image_read.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"
#include "support/temp_folder.h"

namespace {

using DeviceOffscreen = ZuHeadlessTest;

void expectSameMatrix(const ZuMatrix& a, const ZuMatrix& b, const char* name) {
    EXPECT_EQ(std::memcmp(a.m, b.m, sizeof a.m), 0) << name;
}

// The demo's two copies at an angle, after a clear, as the frame golden tests draw them.
void drawDemoScene(ZuDevice* device, ZuTexture* texture, int degrees) {
    ZuUseDemoCamera(device);
    device->textures[0] = texture;
    ZuTestStream stream(ZuFormatPositionNormalTex1);
    ZuAddDemoPyramid(&stream);
    ZuDeviceClear(device, 1.0f);
    device->world = ZuDemoWorld(degrees);
    stream.bind(device);
    ZuDeviceDraw(device);
    device->world[12] += 10.0f;
    device->world[13] += 5.0f;
    device->world[14] += 15.0f;
    stream.bind(device);
    ZuDeviceDraw(device);
}

// The colour rows (without any padding) and the depth buffer of a device.
std::vector<uint8_t> colorRows(const ZuDevice* device) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < device->height; ++y) {
        const uint8_t* row = device->colorBits + size_t(y) * size_t(device->pitch);
        rows.insert(rows.end(), row, row + 3 * device->width);
    }
    return rows;
}
std::vector<uint16_t> depths(const ZuDevice* device) {
    return std::vector<uint16_t>(device->depth16, device->depth16 + device->width * device->height);
}

}  // namespace

TEST_F(DeviceOffscreen, HoldsTheStateInitialisationOnAWindowLeaves) {
    ZuRegisterRecordingClass();
    HWND hwnd = ZuCreateRecordingWindow(0, 0, 640 + 16, 480 + 39);
    ASSERT_NE(hwnd, nullptr);
    {
        ZuDevice windowed, offscreen;
        ZuDeviceInitialize(&windowed, hwnd);
        ASSERT_TRUE(ZuDeviceInitializeOffscreen(&offscreen));
        EXPECT_EQ(offscreen.hwnd, nullptr);
        EXPECT_EQ(offscreen.memoryDc, nullptr);
        ASSERT_NE(offscreen.colorBits, nullptr);
        EXPECT_EQ(offscreen.width, windowed.width);
        EXPECT_EQ(offscreen.height, windowed.height);
        EXPECT_EQ(offscreen.pitch, windowed.pitch);
        EXPECT_EQ(offscreen.stateBits, windowed.stateBits);
        EXPECT_EQ(offscreen.stateValue, windowed.stateValue);
        expectSameMatrix(offscreen.viewportMatrix, windowed.viewportMatrix, "viewport");
        expectSameMatrix(offscreen.projectionWindowMatrix, windowed.projectionWindowMatrix, "projection window");
        expectSameMatrix(offscreen.world, windowed.world, "world");
        EXPECT_EQ(std::memcmp(&offscreen.material, &windowed.material, sizeof offscreen.material), 0);
        ASSERT_EQ(offscreen.lights.size(), windowed.lights.size());
        for (const auto& entry : windowed.lights) {
            const ZuLightEntry& other = offscreen.lights.at(entry.first);
            EXPECT_EQ(other.enabled, entry.second.enabled);
            EXPECT_EQ(std::memcmp(&other.light, &entry.second.light, sizeof other.light), 0);
        }
        EXPECT_EQ(offscreen.depthIs32, windowed.depthIs32);
        EXPECT_EQ(offscreen.depthMax, windowed.depthMax);
        EXPECT_EQ(depths(&offscreen), depths(&windowed));
    }
    DestroyWindow(hwnd);
    ZuDrainMessages();
}

TEST_F(DeviceOffscreen, TheSameDrawsGiveTheSameBytesAsAWindowAndTheTestDevice) {
    ZuRegisterRecordingClass();
    HWND hwnd = ZuCreateRecordingWindow(0, 0, 640 + 16, 480 + 39);
    ASSERT_NE(hwnd, nullptr);
    {
        ZuGradientTexture texture(8, 8);
        ZuDevice windowed, offscreen;
        ZuDeviceInitialize(&windowed, hwnd);
        ASSERT_TRUE(ZuDeviceInitializeOffscreen(&offscreen));
        ZuOffscreenDevice golden;  // the device the frame golden tests draw on
        for (int degrees : {1, 120, 300}) {
            drawDemoScene(&windowed, texture.get(), degrees);
            drawDemoScene(&offscreen, texture.get(), degrees);
            drawDemoScene(golden.get(), texture.get(), degrees);
            EXPECT_EQ(colorRows(&offscreen), colorRows(&windowed)) << degrees << " degrees";
            EXPECT_EQ(depths(&offscreen), depths(&windowed)) << degrees << " degrees";
            EXPECT_EQ(colorRows(&offscreen), colorRows(golden.get())) << degrees << " degrees";
            EXPECT_EQ(depths(&offscreen), depths(golden.get())) << degrees << " degrees";
        }
    }
    DestroyWindow(hwnd);
    ZuDrainMessages();
}

TEST(DeviceOffscreenBuffers, AreMadeOnceAndNeedNoWindow) {
    ZuDevice device;
    ASSERT_TRUE(ZuDeviceInitializeOffscreen(&device));
    uint8_t* const bits = device.colorBits;
    EXPECT_FALSE(ZuDeviceInitializeOffscreen(&device));  // already has its buffer: nothing changes
    EXPECT_EQ(device.colorBits, bits);
    EXPECT_TRUE(ZuDeviceClear(&device, 1.0f));
    EXPECT_EQ(bits[0], 0xFF);  // blue, green, red bytes of the blue clear colour
    EXPECT_EQ(bits[1], 0x00);
    EXPECT_EQ(bits[2], 0x00);
    ZuDeviceDrawFrameRate(&device);  // no window: no overlay, no present
    ZuDevicePresent(&device);
    EXPECT_EQ(bits[0], 0xFF);
    // The device frees both buffers when it goes (the sanitizer build checks that nothing leaks).
}

TEST(DeviceWriteImage, WritesPngAndBmpByTheNameAndGivesTheReasonOtherwise) {
    ZuTempFolder folder("zindrel-write-image");
    ASSERT_FALSE(folder.path().empty());
    ZuDevice device;
    char reason[256] = "";
    EXPECT_FALSE(ZuDeviceWriteImage(&device, folder.file("none.bmp").c_str(), reason, sizeof reason));
    EXPECT_STREQ(reason, "the device has no colour buffer");

    ASSERT_TRUE(ZuDeviceInitializeOffscreen(&device));
    ZuDeviceClear(&device, 1.0f);
    device.colorBits[0] = 0x12;  // pixel (0, 0): blue 0x12, green 0x34, red 0x56
    device.colorBits[1] = 0x34;
    device.colorBits[2] = 0x56;
    struct Case {
        const char* name;
        bool (*read)(const std::string&, ZuImage*);
    } cases[] = {{"frame.png", ZuReadPng}, {"frame.BMP", ZuReadBmp}};
    for (const Case& c : cases) {
        if (c.read == ZuReadPng && !ZuCanWriteImageFormat(ZuImageFormat::png)) continue;
        ASSERT_TRUE(ZuDeviceWriteImage(&device, folder.file(c.name).c_str(), reason, sizeof reason))
            << c.name << ": " << reason;
        ZuImage image;
        ASSERT_TRUE(c.read(folder.file(c.name), &image)) << c.name;
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, 480);
        EXPECT_EQ(image.pixels, colorRows(&device)) << c.name;
    }

    // Another ending (the reason names the endings that work), and a folder that does not exist: refused with
    // the reason, and no file made.
    struct Refusal {
        const char* name;
        const char* reasonHas;
    } refusals[] = {{"frame.jpg", ".bmp"}, {"missing/frame.bmp", ""}};
    for (const Refusal& r : refusals) {
        reason[0] = '\0';
        const std::string path = folder.file(r.name);
        EXPECT_FALSE(ZuDeviceWriteImage(&device, path.c_str(), reason, sizeof reason)) << r.name;
        EXPECT_NE(reason[0], '\0') << r.name;
        EXPECT_NE(std::string(reason).find(r.reasonHas), std::string::npos) << r.name << ": " << reason;
        EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr) << r.name;
    }
}

TEST(DeviceWriteImage, WritesEverySizeRowByRowWithBmpRowsPaddedToFourBytes) {
    ZuTempFolder folder("zindrel-write-sized");
    ASSERT_FALSE(folder.path().empty());
    struct Size {
        int32_t width, height;
    } sizes[] = {{1, 1}, {7, 3}, {2, 5}, {1001, 2}};
    for (const Size& s : sizes) {
        ZuDevice device;
        ASSERT_TRUE(ZuDeviceInitializeOffscreenSize(&device, s.width, s.height));
        // A different byte in every place of every pixel, and the padding marked, which no file may hold.
        for (int32_t y = 0; y < s.height; ++y) {
            uint8_t* row = device.colorBits + size_t(y) * size_t(device.pitch);
            for (int32_t i = 0; i < device.pitch; ++i) row[i] = i < 3 * s.width ? uint8_t(y * 31 + i * 7 + 1) : 0x77;
        }
        const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
        for (const char* ending : {".png", ".bmp"}) {
            const bool png = std::string(ending) == ".png";
            if (png && !ZuCanWriteImageFormat(ZuImageFormat::png)) continue;
            const std::string path = folder.file(size + ending);
            char reason[256] = "";
            ASSERT_TRUE(ZuDeviceWriteImage(&device, path.c_str(), reason, sizeof reason)) << path << ": " << reason;
            ZuImage image;
            ASSERT_TRUE(png ? ZuReadPng(path, &image) : ZuReadBmp(path, &image)) << path;
            EXPECT_EQ(image.width, s.width) << path;
            EXPECT_EQ(image.height, s.height) << path;
            EXPECT_EQ(image.pixels, colorRows(&device)) << path;
            if (!png) {
                std::FILE* file = std::fopen(path.c_str(), "rb");
                ASSERT_NE(file, nullptr);
                std::fseek(file, 0, SEEK_END);
                EXPECT_EQ(std::ftell(file), 54 + long(ZuFramePitch(s.width)) * s.height) << path;
                std::fclose(file);
            }
        }
    }
}

TEST(DeviceOffscreenThreads, DevicesOnSeparateThreadsDrawAsEachAlone) {
    // Two devices, one with a coloured material, drawing at the same time on two threads: each gives the
    // bytes it gives alone, so no device takes another's lighting state (the sanitizer build checks the rest).
    ZuGradientTexture texture(8, 8);
    auto drawFrames = [&texture](bool coloured, std::vector<uint8_t>* rows) {
        ZuDevice device;
        ZuDeviceInitializeOffscreen(&device);
        if (coloured) device.material.ambient = ZuColorValue{0.9f, 0.3f, 0.1f, 1.0f};
        for (int degrees = 0; degrees < 40; ++degrees) drawDemoScene(&device, texture.get(), degrees);
        *rows = colorRows(&device);
    };
    std::vector<uint8_t> alone[2], together[2];
    for (int k = 0; k < 2; ++k) drawFrames(k == 1, &alone[k]);
    std::thread other(drawFrames, true, &together[1]);
    drawFrames(false, &together[0]);
    other.join();
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
}
