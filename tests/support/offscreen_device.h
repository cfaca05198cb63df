// A device with its own 640 × 480 buffers and the default state of an initialised device, bound to no
// window: for tests of the renderer alone.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"

class ZuOffscreenDevice {
public:
    // Colour buffer all zero, depth buffer all 65535; defaultState applies the initialisation defaults.
    explicit ZuOffscreenDevice(bool defaultState = true);
    ~ZuOffscreenDevice();
    ZuOffscreenDevice(const ZuOffscreenDevice&) = delete;
    ZuOffscreenDevice& operator=(const ZuOffscreenDevice&) = delete;

    ZuDevice* get() { return &device_; }
    ZuDevice* operator->() { return &device_; }

    // Blue, green, red bytes of pixel (x, y) packed as red | green << 8 | blue << 16.
    uint32_t pixel(int x, int y) const;
    uint16_t depth(int x, int y) const { return device_.depth16[y * device_.width + x]; }

    std::vector<uint8_t> color;

private:
    ZuDevice device_;
};
