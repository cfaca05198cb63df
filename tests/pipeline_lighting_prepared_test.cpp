// Lighting prepared once per draw against lightVertex itself: random lights, materials, states and
// normals, the same packed colour every time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/random_values.h"

namespace {

// Random scene source for the comparison test. Values are drawn in sequence from one seed, so
// adding, removing or reordering a draw in dress changes every scene after it.
class Scenery : public ZuRandomValues {
public:
    explicit Scenery(uint32_t seed) : ZuRandomValues(seed) {}

    // A random scene state: lights enabled or not, specular, ambient, colour sources, material.
    void dress(ZuDevice* device) {
        lights(device);
        ZuDeviceSetRenderState(device, ZuRsSpecular, uint32_t(pick(0, 1)));
        ZuDeviceSetRenderState(device, ZuRsAmbient, bits() & 0xFFFFFF);
        // While this state is non-zero, lighting keeps the diffuse colour taken when it was last
        // 0. The test dresses one device again and again, so that colour can come from an earlier
        // scene.
        ZuDeviceSetRenderState(device, ZuRsDiffuseSource, pick(0, 3) == 0 ? 1 : 0);
        ZuDeviceSetRenderState(device, ZuRsSpecularSource, pick(0, 3) == 0 ? 2 : 0);
        ZuDeviceSetRenderState(device, ZuRsAmbientSource, pick(0, 3) == 0 ? 1 : 0);
        // Power is sometimes exactly 0, where the specular factor is 1 even for a half vector
        // turned away from the normal (0^0 = 1).
        device->material = ZuMaterial{color(), color(), color(), color(), pick(0, 3) == 0 ? 0.0f : value(0.5f, 40.0f)};
        const ZuVector3 eye{value(-5.0f, 5.0f), value(-5.0f, 5.0f), -12.0f};
        const ZuVector3 target{value(-2.0f, 2.0f), value(-2.0f, 2.0f), 3.0f};
        const ZuVector3 up{0.0f, 1.0f, 0.0f};
        // Eye and target lie 15 apart in z, so the view direction is never zero or parallel to up.
        ZuMatrixLookAt(&device->view, &eye, &target, &up);
    }
};

}  // namespace

TEST(PreparedLighting, MatchesLightVertex) {
    ZuOffscreenDevice device;
    Scenery scenery(4711);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero length, NaN, length 13 and negative zero: inputs that random directions would hardly
    // produce.
    const ZuVector3 unusual[] = {{0.0f, 0.0f, 0.0f}, {nan, 0.0f, 1.0f}, {3.0f, -4.0f, 12.0f}, {-0.0f, 0.0f, -1.0f}};
    int compared = 0;
    for (int scene = 0; scene < 400; ++scene) {
        scenery.dress(device.get());
        ZuLightingSetup setup;
        if (!prepareLighting(device.get(), &setup)) continue;  // more lights than a setup holds
        for (int i = 0; i < 40; ++i) {
            ZuVector3 n = i < 4 ? unusual[i] : scenery.direction();
            if (i >= 4 && i % 3 == 0) n = ZuVector3{n.x * 1.7f, n.y * 1.7f, n.z * 1.7f};  // the Gouraud path's
            // Packed colours are compared as integers, so a difference of one step in one channel
            // fails.
            const uint32_t expected = lightVertex(device.get(), n.x, n.y, n.z);
            ASSERT_EQ(lightPrepared(&setup, n.x, n.y, n.z), expected)
                << "scene " << scene << ", normal (" << n.x << ", " << n.y << ", " << n.z << ")";
            ++compared;
        }
    }
    // Skipped scenes add nothing; passing 10000 takes at least 251 of the 400 scenes at 40 normals
    // each.
    EXPECT_GT(compared, 10000);
}

TEST(PreparedLighting, LightingOffAndTooManyLights) {
    ZuOffscreenDevice device;
    ZuLightingSetup setup;
    ZuDeviceSetRenderState(device.get(), ZuRsLighting, 0);
    ASSERT_TRUE(prepareLighting(device.get(), &setup));
    EXPECT_EQ(lightPrepared(&setup, 0.0f, -1.0f, 0.0f), 0u);

    ZuDeviceSetRenderState(device.get(), ZuRsLighting, 1);
    ZuLight light;
    light.direction = ZuVector3{0.0f, 0.0f, 1.0f};
    // The inclusive bound enables one light more than a setup holds.
    for (int i = 0; i <= ZuPreparedLightMax; ++i) {
        ZuDeviceSetLight(device.get(), i, &light);
        ZuDeviceEnableLight(device.get(), i);
    }
    EXPECT_FALSE(prepareLighting(device.get(), &setup));
}
