// Render device: what only the first clear and the first overlay of the process do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/device.h"
#include "support/headless_fixture.h"

namespace {

using DeviceFirstFrame = ZuHeadlessTest;

}  // namespace

// One test only: the template and the overlay counters are process-wide and start fresh once.
TEST_F(DeviceFirstFrame, FirstClearFillsTheTemplateAndFirstOverlayShowsOne) {
    ZuRegisterRecordingClass();
    HWND hwnd = ZuCreateRecordingWindow(0, 0, 640 + 16, 480 + 39);
    ASSERT_NE(hwnd, nullptr);
    auto* device = new ZuDevice();
    ZuDeviceInitialize(device, hwnd);
    ASSERT_NE(device->colorBits, nullptr);

    std::memset(device->colorBits, 0x77, 640 * 480 * 3);
    EXPECT_TRUE(ZuDeviceClear(device, 1.0f));
    size_t notBlue = 0;
    for (int i = 0; i < 640 * 480 * 3; i += 3) {
        notBlue += device->colorBits[i] != 0xFF || device->colorBits[i + 1] != 0 || device->colorBits[i + 2] != 0;
    }
    EXPECT_EQ(notBlue, 0u);

    auto overlayAt = [&](uint32_t tick) {
        ZuHeadlessSetTicks(tick);
        ZuHeadlessFreezeTicks(true);
        ZuDeviceClear(device, 1.0f);
        ZuDeviceDrawFrameRate(device);
        const std::vector<uint8_t> pixels(device->colorBits, device->colorBits + 640 * 480 * 3);
        return ZuShadeRows(pixels, 1920, 0, 0, 8 * 7, 16);
    };
    EXPECT_EQ(overlayAt(5000), ZuTextShadeRows(u"FPS : 1"));
    EXPECT_EQ(overlayAt(6000), ZuTextShadeRows(u"FPS : 1")) << "a tick equal to nextUpdate does not update";
    EXPECT_EQ(overlayAt(6001), ZuTextShadeRows(u"FPS : 3"));

    delete device;
    DestroyWindow(hwnd);
}
