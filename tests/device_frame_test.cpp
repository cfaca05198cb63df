// Render device bound to a window: buffers after initialisation, clear, overlay, present and teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "device/device.h"
#include "platform/session.h"
#include "support/headless_fixture.h"

namespace {

// A window with a 640 × 480 client area and a device initialised on it.
class DeviceFrame : public ZuHeadlessTest {
protected:
    // ZuCreateRecordingWindow takes the outer size, so 16 and 39 are added to leave a client area
    // of 640 × 480. A failed ASSERT here returns early and gtest skips the test body, but TearDown
    // still runs and may find either member null.
    void SetUp() override {
        ZuHeadlessTest::SetUp();
        ZuRegisterRecordingClass();
        hwnd = ZuCreateRecordingWindow(0, 0, 640 + 16, 480 + 39);
        ASSERT_NE(hwnd, nullptr);
        device = new ZuDevice();
        ASSERT_TRUE(ZuDeviceInitialize(device, hwnd));
    }
    // Undoes SetUp in reverse, the device before the window it is bound to. A test that has
    // released either one itself sets the member to null: deleting null does nothing, and hwnd is
    // tested first.
    void TearDown() override {
        delete device;
        if (hwnd) DestroyWindow(hwnd);
        ZuHeadlessTest::TearDown();
    }

    // Returns a copy, so a frame kept in a variable stays as it was while later calls draw over
    // the buffer. The plain size works because 640 × 3 = 1920 bytes is already a whole row, with
    // no padding.
    std::vector<uint8_t> colorBuffer() const {
        return std::vector<uint8_t>(device->colorBits, device->colorBits + 640 * 480 * 3);
    }
    // The overlay once, on a freshly cleared buffer, at the given tick.
    std::vector<std::string> overlayAt(uint32_t tick, size_t columns) {
        ZuHeadlessSetTicks(tick);
        ZuHeadlessFreezeTicks(true);
        // Without this clear, the text of an earlier call would remain in the buffer and could
        // pass for this call's.
        ZuDeviceClear(device, 1.0f);
        ZuDeviceDrawFrameRate(device);
        // A character cell is 8 × 16 pixels, so callers pass 8 times the number of characters they
        // want to see.
        return ZuShadeRows(colorBuffer(), 1920, 0, 0, int32_t(columns), 16);
    }

    HWND hwnd = nullptr;
    ZuDevice* device = nullptr;
};

// Reads 640 × 480 entries whatever the device's own size, so it suits just devices of that size
// with a 16-bit depth buffer.
bool allDepths(const ZuDevice* device, uint16_t value) {
    for (int i = 0; i < 640 * 480; ++i) {
        if (device->depth16[i] != value) return false;
    }
    return true;
}

// from is a byte offset and must be a multiple of 3, or the blue, green and red bytes are taken
// out of step. With no whole pixel left to read the result is true.
bool allBlue(const std::vector<uint8_t>& pixels, size_t from) {
    for (size_t i = from; i + 2 < pixels.size(); i += 3) {
        if (pixels[i] != 0xFF || pixels[i + 1] != 0x00 || pixels[i + 2] != 0x00) return false;
    }
    return true;
}

}  // namespace

TEST_F(DeviceFrame, InitializationGivesTheBuffersAndTheDefaultState) {
    EXPECT_EQ(device->hwnd, hwnd);
    EXPECT_NE(device->windowDc, nullptr);
    EXPECT_NE(device->memoryDc, nullptr);
    EXPECT_NE(device->dibSection, nullptr);
    EXPECT_NE(device->previousBitmap, nullptr);
    ASSERT_NE(device->colorBits, nullptr);
    EXPECT_EQ(device->width, 640);
    EXPECT_EQ(device->height, 480);
    EXPECT_EQ(device->pitch, 1920);
    EXPECT_EQ(device->depthMax, 65535u);
    EXPECT_EQ(device->depthIs32, 0u);
    ASSERT_NE(device->depth16, nullptr);
    // No clear has run yet: initialisation itself must leave the depth at its farthest value, the
    // same as depthMax.
    EXPECT_TRUE(allDepths(device, 65535));
    EXPECT_EQ(device->depth32, nullptr);
    EXPECT_EQ(device->stateBits, 0x5Au);
    for (ZuTexture* slot : device->textures) EXPECT_EQ(slot, nullptr);
    std::memset(device->colorBits, 0x5A, 640 * 480 * 3);  // the whole buffer is the device's to write
}

TEST_F(DeviceFrame, ClearFillsBlueAndSetsEveryDepth) {
    struct Case {
        float depth;
        uint16_t expected;
    };
    // Values whose two bytes are alike and values whose bytes differ.
    for (const Case& c : {Case{1.0f, 65535}, Case{0.5f, 32768}, Case{0.0f, 0}, Case{32896.0f / 65535.0f, 0x8080},
                          Case{258.0f / 65535.0f, 0x0102}}) {
        // Spoils the colour so that each case proves its own clear. For depth, each expected value
        // from the second case on differs from the one the case before left behind.
        std::memset(device->colorBits, 0x33, 640 * 480 * 3);
        EXPECT_TRUE(ZuDeviceClear(device, c.depth));
        // The depth is scaled by 65535 and rounded: 0.5 gives 32767.5, which must come out as
        // 32768. 0x8080 could be filled byte by byte, while 0x0102 would come out wrong that way.
        EXPECT_TRUE(allDepths(device, c.expected)) << c.depth;
        EXPECT_TRUE(allBlue(colorBuffer(), 0)) << c.depth;
    }
}

TEST_F(DeviceFrame, PresentCopiesExactly640By480PixelsToTheClientOrigin) {
    // Byte x of row y holds 7x + 129y modulo 256. The i / 1920 term matters: without it rows two
    // apart would be identical, and a copy shifted by two rows would pass.
    for (int i = 0; i < 640 * 480 * 3; ++i) device->colorBits[i] = uint8_t(i * 7 + i / 1920);
    ZuDevicePresent(device);
    ZuHeadlessPresentInfo present;
    ASSERT_TRUE(ZuHeadlessLastPresent(hwnd, &present));
    EXPECT_EQ((std::vector<int32_t>{int32_t(present.count), present.x, present.y, present.width, present.height}),
              (std::vector<int32_t>{1, 0, 0, 640, 480}));
    std::vector<uint8_t> client;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ZuHeadlessClientPixels(hwnd, &client, &width, &height));
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    EXPECT_TRUE(client == colorBuffer());
    EXPECT_EQ(ZuSessionFrames(), 1u);
}

// On several threads the present's rows go out in the frame's bands: the window still holds each frame whole,
// also where a frame is mostly the colour the one before was made of.
TEST_F(DeviceFrame, PresentsOnSeveralThreadsReachTheWindowWhole) {
    // The frame number runs on from 0 to 8 across the three thread counts, so the box keeps moving
    // when the count changes on the same device. A count of 0 means one thread per processor.
    std::vector<uint8_t> client;
    int32_t width = 0, height = 0;
    uint32_t frame = 0;
    for (const uint32_t threads : {3u, 1u, 0u}) {
        SCOPED_TRACE(threads);
        ZuDeviceSetThreads(device, threads);
        for (int step = 0; step < 3; ++step, ++frame) {
            ZuDeviceClear(device, 1.0f);
            // A box that moves and changes from frame to frame, crossing the bands' edges.
            for (int y = 5 + int(frame) * 37; y < 60 + int(frame) * 41; ++y) {
                // Frame 0 covers columns 0 to 199 of rows 5 to 59, frame 8 columns 104 to 431 of
                // rows 301 to 387. More frames or larger steps must keep the box inside 640 × 480,
                // since nothing here clips it.
                for (int x = int(frame) * 13; x < 200 + int(frame) * 29; ++x) {
                    uint8_t* p = &device->colorBits[size_t(y) * 1920 + size_t(x) * 3];
                    // Adding the frame number changes the pixels where two successive boxes
                    // overlap, so stale ones there show up as a difference.
                    p[0] = uint8_t(x + frame);
                    p[1] = uint8_t(y * 3);
                    p[2] = uint8_t(x ^ y);
                }
            }
            ZuDevicePresent(device);
            ASSERT_TRUE(ZuHeadlessClientPixels(hwnd, &client, &width, &height));
            // Compared after each present, because the next frame would paint over a band that
            // arrived late or not at all.
            EXPECT_TRUE(client == colorBuffer()) << "frame " << frame;
        }
    }
}

TEST_F(DeviceFrame, OverlayTextIsBlackOnWhiteAtTheTopLeftOfTheWindow) {
    const std::vector<std::string> first = overlayAt(2000000, 8 * 7);
    ZuDevicePresent(device);
    std::vector<uint8_t> client;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ZuHeadlessClientPixels(hwnd, &client, &width, &height));
    const std::vector<std::string> shown = ZuShadeRows(client, 1920, 0, 0, 8 * 7, 16);
    EXPECT_EQ(shown, first);
    std::vector<std::string> expectedPrefix = ZuTextShadeRows(u"FPS : ");
    // Just the six fixed characters, 48 columns, are compared. The digit after them depends on how
    // many overlays ran earlier in the process.
    for (int r = 0; r < 16; ++r) EXPECT_EQ(shown[size_t(r)].substr(0, 48), expectedPrefix[size_t(r)]) << "row " << r;
    for (const std::string& row : shown) EXPECT_EQ(row.find('?'), std::string::npos) << "black and white only";
    // Below the text row the clear colour shows again.
    EXPECT_TRUE(allBlue(std::vector<uint8_t>(client.begin() + 16 * 1920, client.end()), 0));
}

TEST_F(DeviceFrame, OverlayKeepsItsTextUntilTheTickPassesTheNextUpdate) {
    // The overlay's counters outlive each test, so this tick must lie beyond the next update an
    // earlier test left. The test above draws at 2000000, which puts its next update no later than
    // 2001000.
    const uint32_t t = 3000000;
    // Twelve characters leave room for a count of up to six digits, as its value is unknown here.
    const std::vector<std::string> updated = overlayAt(t, 8 * 12);  // counts whatever came before: not checked
    // Each pass also counts as a call. Adding or removing a tick changes the number expected
    // below: with three ticks it would be 5, not 6.
    for (uint32_t tick : {t, t + 500, t + 999, t + 1000}) {
        EXPECT_EQ(overlayAt(tick, 8 * 12), updated) << "tick " << tick << ": no update up to nextUpdate itself";
    }
    // Five calls since the update, the updating one included, show 5 + 1.
    std::vector<std::string> expected = ZuTextShadeRows(u"FPS : 6");
    std::vector<std::string> got = overlayAt(t + 1001, 8 * 7);
    EXPECT_EQ(got, expected);
}

TEST_F(DeviceFrame, TeardownReleasesEveryPlatformObjectItMade) {
    // The handles are copied out because the device's members are gone once it is deleted.
    HDC windowDc = device->windowDc;
    HDC memoryDc = device->memoryDc;
    HBITMAP dib = device->dibSection;
    // The window goes first, as when the program ends; the device still releases its context afterwards.
    DestroyWindow(hwnd);
    delete device;
    device = nullptr;
    // Release is shown indirectly: a handle that was already given back must be refused the second
    // time.
    EXPECT_FALSE(DeleteObject(dib)) << "already deleted";
    EXPECT_FALSE(DeleteDC(memoryDc));
    EXPECT_EQ(ReleaseDC(hwnd, windowDc), 0);
    // Cleared after its last use above, so that TearDown does not destroy the window again.
    hwnd = nullptr;
}

TEST_F(DeviceFrame, ASecondInitializationIsRefusedAndChangesNothing) {
    const uint8_t* bits = device->colorBits;
    const HDC windowDc = device->windowDc, memoryDc = device->memoryDc;
    const uint16_t* depth = device->depth16;
    HWND other = ZuCreateRecordingWindow(0, 0, 640 + 16, 480 + 39);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(ZuDeviceInitialize(device, other));
    // Even the device's own window is refused, so initialising again cannot serve as a reset.
    EXPECT_FALSE(ZuDeviceInitialize(device, hwnd));
    EXPECT_EQ(device->hwnd, hwnd);
    EXPECT_EQ(device->colorBits, bits);
    EXPECT_EQ(device->windowDc, windowDc);
    EXPECT_EQ(device->memoryDc, memoryDc);
    EXPECT_EQ(device->depth16, depth);
    // This device has no window, so a check of hwnd alone would let it through; having a colour
    // buffer is what must count.
    ZuDevice offscreen;
    ASSERT_TRUE(ZuDeviceInitializeOffscreen(&offscreen));
    EXPECT_FALSE(ZuDeviceInitialize(&offscreen, other)) << "an off-screen device has its colour buffer too";
    EXPECT_EQ(offscreen.hwnd, nullptr);
    DestroyWindow(other);
    // The sanitizer build checks that no buffer leaked.
}

TEST_F(DeviceFrame, DeviceNeverBoundToAWindowIgnoresFrameOperations) {
    ZuDevice unbound;
    EXPECT_FALSE(ZuDeviceInitialize(&unbound, nullptr));
    EXPECT_EQ(unbound.colorBits, nullptr);
    EXPECT_EQ(unbound.hwnd, nullptr);
    EXPECT_EQ(unbound.depth16, nullptr);
    // With no buffers and no contexts, these three calls have to return without touching anything,
    // and the present must not count as a frame.
    ZuDeviceClear(&unbound, 1.0f);
    ZuDeviceDrawFrameRate(&unbound);
    ZuDevicePresent(&unbound);
    EXPECT_EQ(ZuSessionFrames(), 0u);
}

TEST(DeviceClear, ABufferLargerThanTheTemplateIsClearedWithoutReadingPastIt) {
    // Put together by hand, without a window, to get a size the 640 × 480 template does not cover.
    // The dimensions must be set before the depth buffer is created from them.
    ZuDevice device;
    std::vector<uint8_t> color(800 * 600 * 3, 0x11);
    device.width = 800;
    device.height = 600;
    device.pitch = 800 * 3;
    device.colorBits = color.data();
    ZuDeviceCreateDepthBuffer(&device);
    EXPECT_TRUE(ZuDeviceClear(&device, 0.5f));
    for (size_t i = 0; i < color.size(); i += 3) {
        ASSERT_EQ(color[i], 0xFF) << "pixel " << i / 3;
        ASSERT_EQ(color[i + 1], 0x00);
        ASSERT_EQ(color[i + 2], 0x00);
    }
    // The last entry shows that the depth fill reached the end of the larger buffer.
    EXPECT_EQ(device.depth16[800 * 600 - 1], 32768);
    // The vector owns this memory and, being declared after the device, is destroyed before it.
    // The device must not be left with a pointer to freed memory.
    device.colorBits = nullptr;
}

TEST(DeviceClear, A32BitDepthBufferTakesEveryValueWhole) {
    ZuDevice device;
    std::vector<uint8_t> color(4 * 2 * 3, 0x11);
    device.width = 4;
    device.height = 2;
    device.pitch = 4 * 3;
    device.colorBits = color.data();
    device.depthIs32 = 1;
    device.depthMax = 0xFFFFFFFFu;
    device.depth32 = new uint32_t[8];  // freed by the device
    struct Case {
        float depth;
        uint32_t expected;
    };
    // 0xFFFFFFFF has no exact float; the nearest is 2^32, one too many for 32 bits. The 1.0 case
    // therefore checks that the top value neither wraps nor loses its low bits, and 0.5 rounds up
    // from 2147483647.5.
    for (const Case& c : {Case{1.0f, 0xFFFFFFFFu}, Case{0.5f, 0x80000000u}, Case{0.0f, 0u}}) {
        // The filler equals none of the expected values, so an entry the clear skips is caught.
        std::fill(device.depth32, device.depth32 + 8, 0x5A5A5A5Au);
        EXPECT_TRUE(ZuDeviceClear(&device, c.depth));
        for (int i = 0; i < 8; ++i) ASSERT_EQ(device.depth32[i], c.expected) << c.depth << " at " << i;
    }
    device.colorBits = nullptr;
}

using DeviceFrameSize = ZuHeadlessTest;

TEST_F(DeviceFrameSize, AWindowOfAnySizeGetsItsBuffersClearOverlayAndPresent) {
    ZuRegisterRecordingClass();
    struct Size {
        int32_t width, height;
    } sizes[] = {{1, 1}, {7, 3}, {50, 9}, {1001, 37}};
    // The widths give rows whose byte length is not a multiple of four, as a DIB requires: 7
    // pixels take 21 bytes and are padded to 24, 1001 take 3003 and are padded to 3004.
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + " × " + std::to_string(s.height));
        HWND hwnd = ZuCreateRecordingWindow(0, 0, s.width + 16, s.height + 39);
        ASSERT_NE(hwnd, nullptr);
        {
            ZuDevice device;
            ASSERT_TRUE(ZuDeviceInitializeSize(&device, hwnd, s.width, s.height));
            EXPECT_EQ(device.width, s.width);
            EXPECT_EQ(device.height, s.height);
            EXPECT_EQ(device.pitch, ZuFramePitch(s.width));
            ZuDevice offscreen;
            ASSERT_TRUE(ZuDeviceInitializeOffscreenSize(&offscreen, s.width, s.height));
            // The viewport must depend on the size alone, so a window device and an off-screen one
            // of equal size agree byte for byte.
            EXPECT_EQ(std::memcmp(&device.viewportMatrix, &offscreen.viewportMatrix, sizeof offscreen.viewportMatrix), 0);

            ZuHeadlessSetTicks(5000000);
            ZuHeadlessFreezeTicks(true);
            ASSERT_TRUE(ZuDeviceClear(&device, 1.0f));
            ZuDeviceDrawFrameRate(&device);
            ZuDevicePresent(&device);
            std::vector<uint8_t> client;
            int32_t width = 0, height = 0;
            ASSERT_TRUE(ZuHeadlessClientPixels(hwnd, &client, &width, &height));
            ASSERT_EQ(width, s.width);
            ASSERT_EQ(height, s.height);
            // The client pixels come back without padding, so each row is split: its pixels are
            // compared with the window, its padding checked separately.
            std::vector<uint8_t> rows, padding;
            for (int32_t y = 0; y < s.height; ++y) {
                const uint8_t* row = device.colorBits + size_t(y) * size_t(device.pitch);
                rows.insert(rows.end(), row, row + 3 * s.width);
                padding.insert(padding.end(), row + 3 * s.width, row + device.pitch);
            }
            EXPECT_TRUE(client == rows) << "the present shows the frame";
            EXPECT_EQ(padding, std::vector<uint8_t>(padding.size(), 0)) << "the overlay keeps out of the padding";
            // The overlay's cells, cut at the frame's right and bottom edges; blue beyond them.
            const int32_t textWidth = std::min(s.width, 8 * 6), textHeight = std::min(s.height, 16);
            const std::vector<std::string> shown = ZuShadeRows(client, 3 * s.width, 0, 0, textWidth, textHeight);
            const std::vector<std::string> text = ZuTextShadeRows(u"FPS : ");
            for (int32_t r = 0; r < textHeight; ++r) {
                EXPECT_EQ(shown[size_t(r)], text[size_t(r)].substr(0, size_t(textWidth))) << "row " << r;
            }
            // Of the sizes above just 1001 × 37 has rows below the text; the offset skips 16 rows
            // of 3003 bytes.
            if (s.height > 16) {
                EXPECT_TRUE(allBlue(client, size_t(16 * s.width * 3)));
            }
        }
        DestroyWindow(hwnd);
        ZuDrainMessages();
    }
}

TEST_F(DeviceFrameSize, RefusesWhatNoWindowDeviceCanBeAndChangesNothing) {
    ZuRegisterRecordingClass();
    HWND hwnd = ZuCreateRecordingWindow(0, 0, 100, 100);
    ASSERT_NE(hwnd, nullptr);
    {
        struct Case {
            HWND window;
            int32_t width, height;
        } cases[] = {{nullptr, 7, 3}, {hwnd, 0, 3}, {hwnd, 3, 0}, {hwnd, -5, 3}, {hwnd, 8193, 1}, {hwnd, 1, 8193}};
        for (const Case& c : cases) {
            // A fresh device for each case, so that a refusal comes from the arguments and not
            // from an earlier initialisation.
            ZuDevice device;
            EXPECT_FALSE(ZuDeviceInitializeSize(&device, c.window, c.width, c.height)) << c.width << " × " << c.height;
            EXPECT_EQ(device.hwnd, nullptr);
            EXPECT_EQ(device.windowDc, nullptr);
            EXPECT_EQ(device.colorBits, nullptr);
            EXPECT_EQ(device.width, 0);
        }
        ZuDevice bound;
        ASSERT_TRUE(ZuDeviceInitializeSize(&bound, hwnd, 20, 10));
        const HDC dc = bound.memoryDc;
        uint8_t* const bits = bound.colorBits;
        // Window and size are acceptable in themselves here, which leaves the existing buffers as
        // the reason to refuse, for the off-screen form too.
        EXPECT_FALSE(ZuDeviceInitializeSize(&bound, hwnd, 30, 30));
        EXPECT_FALSE(ZuDeviceInitializeOffscreenSize(&bound, 30, 30));
        EXPECT_EQ(bound.memoryDc, dc);
        EXPECT_EQ(bound.colorBits, bits);
        EXPECT_EQ(bound.width, 20);
    }
    DestroyWindow(hwnd);
    ZuDrainMessages();
}
