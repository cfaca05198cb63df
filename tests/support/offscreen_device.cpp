// A windowless device for renderer tests.
#include "support/offscreen_device.h"

#include "support/test_threads.h"

ZuOffscreenDevice::ZuOffscreenDevice(bool defaultState) : color(640 * 480 * 3, 0) {
    device_.width = 640;
    device_.height = 480;
    device_.pitch = 640 * 3;
    device_.colorBits = color.data();
    ZuDeviceCreateDepthBuffer(&device_);
    if (defaultState) ZuDeviceSetDefaultState(&device_);
    ZuDeviceSetThreads(&device_, ZuTestThreads());
    ZuDeviceSetDeferredFills(&device_, ZuTestDeferred());
}

ZuOffscreenDevice::~ZuOffscreenDevice() {
    device_.colorBits = nullptr;  // the vector owns the pixels; the device frees its depth buffer
}

uint32_t ZuOffscreenDevice::pixel(int x, int y) const {
    const uint8_t* p = color.data() + y * device_.pitch + 3 * x;
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}
