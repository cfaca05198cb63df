// Random values for the tests that set a fast form against its plain one: floats and integers in a range,
// colours, directions and lights, from a seeded generator so that every run draws the same cases.
#pragma once

#include <cstdint>
#include <random>

#include "device/device.h"

class ZuRandomValues {
public:
    explicit ZuRandomValues(uint32_t seed) : random_(seed) {}

    float value(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    uint32_t bits() { return uint32_t(random_()); }

    // Mostly ordinary colours, sometimes beyond 0..1 either way.
    ZuColorValue color() {
        const float hi = pick(0, 4) == 0 ? 2.0f : 1.0f;
        const float lo = pick(0, 4) == 0 ? -0.5f : 0.0f;
        return ZuColorValue{value(lo, hi), value(lo, hi), value(lo, hi), pick(0, 3) == 0 ? value(0.5f, 1.5f) : 1.0f};
    }

    ZuVector3 direction() {
        ZuVector3 d{value(-1.0f, 1.0f), value(-1.0f, 1.0f), value(-1.0f, 1.0f)};
        ZuVector3Normalize(&d, &d);
        return d;
    }

    // Up to nine lights of random colours and directions at indices from −3 to 20, most of them enabled,
    // in place of the device's; each direction as the frustum pass refreshes it.
    void lights(ZuDevice* device) {
        device->lights.clear();
        const int lights = pick(0, 9);
        for (int i = 0; i < lights; ++i) {
            ZuLight light;
            light.diffuse = color();
            light.ambient = color();
            light.specular = color();
            light.direction = direction();
            const int index = pick(-3, 20);
            ZuDeviceSetLight(device, index, &light);
            if (pick(0, 4) != 0) ZuDeviceEnableLight(device, index);
        }
        for (auto& entry : device->lights) {
            const ZuVector3& d = entry.second.directionAsSet;
            entry.second.light.direction = ZuVector3{-d.x, -d.y, -d.z};
        }
    }

private:
    std::mt19937 random_;
};
