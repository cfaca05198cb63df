// Vertex lighting: the worked example, ambient-only cases, clamping, the specular term's corner cases, the
// frozen material sources, and the defined conversion of the final colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "pipeline/draw_state.h"
#include "pipeline/vertex_packed.h"
#include "support/offscreen_device.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// A device with no lights, lighting on, every material colour black with alpha 1 and power 0.
struct Dark {
    ZuOffscreenDevice device{false};
    Dark() { ZuDeviceSetRenderState(device.get(), ZuRsLighting, 1); }

    // A light in slot index, enabled, already travelling along the prepared direction.
    ZuLightEntry& addLight(int32_t index, ZuColorValue ambient, ZuColorValue diffuse, ZuVector3 toLight) {
        ZuLight light;
        light.ambient = ambient;
        light.diffuse = diffuse;
        light.direction = {-toLight.x, -toLight.y, -toLight.z};
        ZuDeviceSetLight(device.get(), index, &light);
        ZuDeviceEnableLight(device.get(), index);
        ZuLightEntry& entry = device->lights[index];
        entry.light.direction = toLight;  // what the frustum pass makes of it
        return entry;
    }
    uint32_t light(ZuVector3 n) { return lightVertex(device.get(), n.x, n.y, n.z); }
};

}  // namespace

TEST(AddClamped, AddsAllFourAndClampsOnlyAboveOne) {
    struct Case {
        ZuColorValue acc, term, expected;
    } cases[] = {
        {{0.25f, 0.5f, 0.0f, 0.0f}, {0.25f, 0.25f, 0.0f, 1.0f}, {0.5f, 0.75f, 0.0f, 1.0f}},
        {{0.6f, 0.9f, 1.0f, 1.0f}, {0.6f, 0.1f, 0.5f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{-0.5f, 0.0f, 0.0f, 0.0f}, {0.25f, -2.0f, 0.0f, 0.0f}, {-0.25f, -2.0f, 0.0f, 0.0f}},  // no lower clamp
    };
    for (const Case& c : cases) {
        ZuColorValue acc = c.acc;
        EXPECT_EQ(addClamped(&acc, &c.term), &acc);
        EXPECT_EQ(acc.r, c.expected.r);
        EXPECT_EQ(acc.g, c.expected.g);
        EXPECT_EQ(acc.b, c.expected.b);
        EXPECT_EQ(acc.a, c.expected.a);
    }
}

TEST(LightVertex, WorkedExampleTable) {
    ZuOffscreenDevice device;
    device->material.emissive = {0, 0, 0, 0};
    ZuLight light;
    light.diffuse = {1, 1, 1, 1};
    light.ambient = {0, 0, 0, 1};
    light.direction = {0, 0, 1};
    ZuDeviceSetLight(device.get(), 0, &light);
    device->lights[0].light.direction = {0, 0, -1};  // as the frustum pass prepares it

    struct Case {
        ZuVector3 normal;
        uint32_t expected;
    } cases[] = {
        {{0, 0, -1}, rgb(255, 255, 255)},
        {{0, std::sqrt(3.0f) / 2.0f, -0.5f}, rgb(127, 127, 127)},  // 0.5 × 255 = 127.5 truncates to 127
        {{0, 0, 1}, rgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lightVertex(device.get(), c.normal.x, c.normal.y, c.normal.z), c.expected) << c.normal.y;
    }
}

TEST(LightVertex, LightingOffIsBlackWhateverTheLights) {
    ZuOffscreenDevice device;
    device->material.emissive = {1, 1, 1, 1};
    ZuDeviceSetRenderState(device.get(), ZuRsLighting, 0);
    EXPECT_EQ(lightVertex(device.get(), 0, -1, 0), 0u);
}

TEST(LightVertex, NoLightEnabledGivesAmbientStateTimesSourcePlusEmissive) {
    Dark scene;
    ZuLight neverEnabled;
    neverEnabled.ambient = {1, 1, 1, 1};
    neverEnabled.diffuse = {1, 1, 1, 1};
    ZuDeviceSetLight(scene.device.get(), 0, &neverEnabled);
    ZuDeviceSetRenderState(scene.device.get(), ZuRsAmbient, 0x000000FF);  // red 255
    scene.device->material.ambient = {0.5f, 0.5f, 0.5f, 1};
    scene.device->material.emissive = {0.25f, 0.5f, 0.75f, 0};
    // red 1 × 0.5 + 0.25, green 0 + 0.5, blue 0 + 0.75
    EXPECT_EQ(scene.light({0, 0, -1}), rgb(191, 127, 191));
}

TEST(LightVertex, LightBehindTheSurfaceAddsAmbientOnly) {
    Dark scene;
    scene.device->material.ambient = {1, 1, 1, 1};
    scene.device->material.diffuse = {1, 1, 1, 1};
    scene.addLight(0, {0.25f, 0.25f, 0.25f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 1});
    EXPECT_EQ(scene.light({0, 0, -1}), rgb(63, 63, 63));    // behind: 0.25 ambient
    EXPECT_EQ(scene.light({0, 0, 1}), rgb(191, 191, 191));  // in front: 0.25 + 0.5
}

TEST(LightVertex, SumsSaturateAtOne) {
    Dark scene;
    scene.device->material.ambient = {0.5f, 0.5f, 0.5f, 1};
    scene.device->material.diffuse = {1, 1, 1, 1};
    // Two ambients of 0.75 saturate A at 1 before it meets the material: 1 × 0.5, not 1.5 × 0.5.
    scene.addLight(0, {0.75f, 0.75f, 0.75f, 1}, {0, 0, 0, 1}, {0, 0, 1});
    scene.addLight(1, {0.75f, 0.75f, 0.75f, 1}, {0, 0, 0, 1}, {0, 0, 1});
    EXPECT_EQ(scene.light({0, 0, 1}), rgb(127, 127, 127));
    // Three bright diffuse lights saturate every channel at 255.
    scene.addLight(2, {0, 0, 0, 1}, {0.6f, 0.7f, 0.8f, 1}, {0, 0, 1});
    scene.addLight(3, {0, 0, 0, 1}, {0.6f, 0.7f, 0.8f, 1}, {0, 0, 1});
    scene.addLight(4, {0, 0, 0, 1}, {0.6f, 0.7f, 0.8f, 1}, {0, 0, 1});
    EXPECT_EQ(scene.light({0, 0, 1}), rgb(255, 255, 255));
}

TEST(LightVertex, SpecularPowerZeroAndTheZeroLengthHalfVector) {
    // The view matrix is the identity, so the viewer vector is (0, 0, 1).
    struct Case {
        const char* name;
        ZuVector3 toLight, normal;
        float power;
        uint32_t expected;
    } cases[] = {
        {"h away from the normal, power 1", {0, 1, 0}, {0, -1, 0}, 1.0f, rgb(0, 0, 0)},
        {"h away from the normal, power 0: 0^0 = 1", {0, 1, 0}, {0, -1, 0}, 0.0f, rgb(127, 127, 127)},
        {"zero-length h, power 1", {0, 0, -1}, {0, 0, 1}, 1.0f, rgb(0, 0, 0)},
        {"zero-length h, power 0", {0, 0, -1}, {0, 0, 1}, 0.0f, rgb(127, 127, 127)},
        {"normal along h", {0, 1, 0}, {0, 0.70710677f, 0.70710677f}, 8.0f, rgb(127, 127, 127)},
    };
    for (const Case& c : cases) {
        Dark scene;
        ZuDeviceSetRenderState(scene.device.get(), ZuRsSpecular, 1);
        scene.device->material.specular = {1, 1, 1, 1};
        scene.device->material.power = c.power;
        ZuLightEntry& light = scene.addLight(0, {0, 0, 0, 1}, {0, 0, 0, 1}, c.toLight);
        light.light.specular = {0.5f, 0.5f, 0.5f, 1};
        EXPECT_EQ(scene.light(c.normal), c.expected) << c.name;
    }
}

TEST(LightVertex, NonZeroSourceStateFreezesTheMaterialColour) {
    Dark scene;
    ZuDevice* device = scene.device.get();
    scene.addLight(0, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 1});
    device->material.diffuse = {1, 0, 0, 1};
    EXPECT_EQ(scene.light({0, 0, 1}), rgb(255, 0, 0));

    ZuDeviceSetRenderState(device, ZuRsDiffuseSource, 1);
    device->material.diffuse = {0, 1, 0, 1};
    EXPECT_EQ(scene.light({0, 0, 1}), rgb(255, 0, 0));  // still the colour taken while the state was 0

    ZuDeviceSetRenderState(device, ZuRsDiffuseSource, 0);
    EXPECT_EQ(scene.light({0, 0, 1}), rgb(0, 255, 0));

    // A call with lighting off refreshes nothing.
    ZuDeviceSetRenderState(device, ZuRsLighting, 0);
    device->material.diffuse = {0, 0, 1, 1};
    EXPECT_EQ(scene.light({0, 0, 1}), 0u);
    ZuDeviceSetRenderState(device, ZuRsDiffuseSource, 2);
    ZuDeviceSetRenderState(device, ZuRsLighting, 1);
    EXPECT_EQ(scene.light({0, 0, 1}), rgb(0, 255, 0));
}

TEST(LightVertex, FinalConversionIsClampedAndDefined) {
    // With no lights the alpha is the material ambient's alpha plus the emissive alpha, each capped at 1.
    struct Case {
        const char* name;
        float ambientAlpha;
        ZuColorValue emissive;
        uint32_t expected;
    } cases[] = {
        {"alpha 1 keeps the truncation", 1.0f, {0.5f, 1.0f, 0.0f, 0}, rgb(127, 255, 0)},
        {"alpha below the channel saturates instead of wrapping", 0.5f, {1.0f, 0.25f, 0.0f, 0}, rgb(255, 127, 0)},
        {"alpha 0", 0.0f, {1.0f, 1.0f, 1.0f, 0}, 0},
        {"negative alpha", -1.0f, {1.0f, 1.0f, 1.0f, 0}, 0},
        {"NaN alpha", kNaN, {1.0f, 1.0f, 1.0f, 0}, 0},
        {"NaN channel", 1.0f, {kNaN, 1.0f, 0.0f, 0}, rgb(0, 255, 0)},
        {"negative channel", 1.0f, {-0.5f, 0.0f, 1.0f, 0}, rgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        Dark scene;
        scene.device->material.ambient = {0, 0, 0, c.ambientAlpha};
        scene.device->material.emissive = c.emissive;
        EXPECT_EQ(scene.light({0, 0, 1}), c.expected) << c.name;
    }
}

TEST(ChannelBytes, PackedBytesAreThePlainOnes) {
    // Channels and alphas of random bits (NaN, infinities, subnormals, negatives among them), values near
    // the ends of 0..255 and near alpha: each of the three bytes.
    std::mt19937 random(31);
    auto value = [&]() {
        if (random() % 3) return float(int32_t(random() % 2601) - 100) / 2000.0f;
        float f;
        const uint32_t bits = uint32_t(random());
        std::memcpy(&f, &bits, 4);
        return f;
    };
    for (int i = 0; i < 300000; ++i) {
        const ZuColorValue c{value(), value(), value(), random() % 4 ? 1.0f : value()};
        ASSERT_EQ(channelBytesPacked(c), channelBytesPlain(c)) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }
}
