// Vertex processing and dispatch: the exact path against direct rasterizer calls, the render states that
// pick the rasterizer, the walk over skipped and trailing vertices, the normal matrix, the colour-only
// path, and clipping at the near plane and the guard band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

const ZuVector3 kEye{0, 0, 0};
const ZuVector3 kTowardEye{0, 0, -1};

// The texture modulation of a white vertex: c × (1/256) × t + 0.5 truncated, per channel.
uint32_t whiteTimes(uint32_t texel) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double t = double((texel >> shift) & 0xFF);
        out |= uint32_t(255.0 * (1.0 / 256.0) * t + 0.5) << shift;
    }
    return out;
}

// With identity world, view and projection the combined matrix is the viewport's: a position (x, y, z)
// lands on pixel (320 + 320x, 240 − 240y) at depth z. This gives the position for a pixel.
ZuVector3 atPixel(float px, float py, float depth = 0.5f) {
    return {(px - 320.0f) / 320.0f, (240.0f - py) / 240.0f, depth};
}

int changedPixels(const ZuOffscreenDevice& device, const std::vector<uint8_t>& before) {
    int changed = 0;
    for (size_t i = 0; i < before.size(); i += 3) {
        if (before[i] != device.color[i] || before[i + 1] != device.color[i + 1] ||
            before[i + 2] != device.color[i + 2]) {
            ++changed;
        }
    }
    return changed;
}

bool depthUntouched(ZuOffscreenDevice& device) {
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (device.depth(x, y) != 65535) return false;
        }
    }
    return true;
}

// The screen vertex as the rasterizers receive it on the exact path, computed from the transform of
// one point, the world-space normal and the lighting, without the pipeline's own code.
ZuScreenVertex referenceVertex(ZuDevice* device, const float* vertex, bool textured) {
    ZuVector3 p{vertex[0], vertex[1], vertex[2]};
    const float w = ZuVector3TransformPoint(&device->combined, &p);
    ZuMatrix inverse;
    ZuMatrixInverse(&inverse, &device->world);
    const float* m = inverse.m;
    const float nx = vertex[3], ny = vertex[4], nz = vertex[5];
    ZuVector3 n{nx * m[0] + ny * m[1] + nz * m[2], nx * m[4] + ny * m[5] + nz * m[6],
                nx * m[8] + ny * m[9] + nz * m[10]};
    if (textured) ZuVector3Normalize(&n, &n);
    ZuScreenVertex s;
    s.x = int32_t(double(p.x) + 0.5);
    s.y = int32_t(double(p.y) + 0.5);
    s.z = p.z;
    s.color = lightVertex(device, n.x, n.y, n.z);
    s.uOverW = vertex[6] / w;
    s.vOverW = vertex[7] / w;
    s.oneOverW = 1.0f / w;
    return s;
}

}  // namespace

TEST(ProcessVertices, TrianglesInFrontMatchDirectRasterizerCallsBitForBit) {
    for (bool textured : {true, false}) {
        ZuOffscreenDevice device, reference;
        ZuGradientTexture texture(8, 8);
        device->textures[0] = reference->textures[0] = texture.get();
        ZuUseDemoCamera(device.get());
        ZuLight light;
        light.diffuse = {0.8f, 0.6f, 0.4f, 1};
        light.ambient = {0.1f, 0.1f, 0.1f, 1};
        light.direction = {0.2f, -0.5f, 0.8f};
        ZuDeviceSetLight(device.get(), 0, &light);
        device->material.ambient = {0.5f, 0.5f, 0.5f, 1};
        if (!textured) ZuDeviceSetRenderState(device.get(), ZuRsTexturedDepth, 0);
        // Rotated and scaled by 1.25, so normalising the normals or not shows in the colours.
        ZuMatrix scale, world;
        ZuMatrixIdentity(&scale);
        scale[0] = scale[5] = scale[10] = 1.25f;
        const ZuMatrix turned = ZuDemoWorld(40);
        ZuMatrixMultiply(&world, &scale, &turned);
        device->world = world;
        ZuTestStream stream(0x112);
        ZuAddDemoPyramid(&stream);
        stream.bind(device.get());

        ASSERT_TRUE(ZuDeviceDraw(device.get()));
        int drawn = 0;
        for (uint32_t t = 0; t < 8; ++t) {
            if (!device->triangleVisible[t]) continue;
            ++drawn;
            ZuScreenVertex s[3];
            for (int k = 0; k < 3; ++k) {
                float v[8];
                std::memcpy(v, &stream.bytes[(3 * t + k) * 32], sizeof v);
                s[k] = referenceVertex(device.get(), v, textured);
            }
            if (textured) {
                fillTexturedTriangle(reference.get(), &s[0], &s[1], &s[2]);
            } else {
                fillGouraudTriangle(reference.get(), &s[0], &s[1], &s[2]);
            }
        }
        EXPECT_GT(drawn, 2);
        EXPECT_EQ(device.color, reference.color) << (textured ? "textured" : "gouraud");
        EXPECT_EQ(std::memcmp(device->depth16, reference->depth16, 640 * 480 * 2), 0);
        if (!textured) {
            EXPECT_TRUE(depthUntouched(device));  // Gouraud triangles neither test nor write depth
        }
    }
}

namespace {

// One front-facing lit triangle around pixel (320, 240) in the identity scene.
struct LitTriangle {
    ZuOffscreenDevice device;
    ZuGradientTexture texture{8, 8};
    ZuTestStream stream;

    explicit LitTriangle(uint32_t format = 0x112) : stream(format) {
        device->textures[0] = texture.get();
        ZuAddFacingTriangle(&stream, kEye, atPixel(300, 220), atPixel(340, 220), atPixel(320, 260), kTowardEye,
                            0x000000FF);
        stream.bind(device.get());
    }
};

}  // namespace

TEST(ProcessVertices, LightingOffDrawsBlackAndStillWritesDepth) {
    LitTriangle scene;
    ZuDeviceSetRenderState(scene.device.get(), ZuRsLighting, 0);
    EXPECT_TRUE(ZuDeviceDraw(scene.device.get()));
    EXPECT_EQ(scene.device.pixel(320, 235), 0u);
    EXPECT_EQ(scene.device.depth(320, 235), 32768);  // depth 0.5
}

TEST(ProcessVertices, FillModeOtherThanSolidDrawsNothing) {
    LitTriangle scene;
    ZuDeviceSetRenderState(scene.device.get(), ZuRsFillMode, 1);
    const std::vector<uint8_t> before = scene.device.color;
    EXPECT_TRUE(ZuDeviceDraw(scene.device.get()));
    EXPECT_EQ(scene.device.color, before);
    EXPECT_TRUE(depthUntouched(scene.device));
    EXPECT_EQ(scene.device->nextVertex, scene.device->streamData);
}

TEST(ProcessVertices, TexturedWithoutCoordinatesSamplesAtZero) {
    LitTriangle scene(0x012);
    EXPECT_TRUE(ZuDeviceDraw(scene.device.get()));
    const uint32_t expected = whiteTimes(scene.texture.texel(0, 0));
    for (int y = 225; y <= 240; y += 5) {
        for (int x = 315; x <= 325; x += 5) EXPECT_EQ(scene.device.pixel(x, y), expected) << x << ", " << y;
    }
}

TEST(ProcessVertices, NormalWinsOverDiffuseColour) {
    LitTriangle scene(0x052);
    ZuDeviceSetRenderState(scene.device.get(), ZuRsTexturedDepth, 0);
    EXPECT_TRUE(ZuDeviceDraw(scene.device.get()));
    EXPECT_EQ(scene.device.pixel(320, 235), 0x00FFFFFFu);  // lit white, not the stored red
}

TEST(ProcessVertices, ColourOnlyPathDrawsTheStoredColoursWhereCombinedPutsThem) {
    // Lighting off and texturing on change nothing here; the world matrix moves the triangle.
    LitTriangle scene(0x142);
    ZuDeviceSetRenderState(scene.device.get(), ZuRsLighting, 0);
    scene.device->world[12] = 0.5f;  // 160 pixels to the right
    EXPECT_TRUE(ZuDeviceDraw(scene.device.get()));
    EXPECT_EQ(scene.device.pixel(480, 235), 0x000000FFu);
    EXPECT_EQ(scene.device.pixel(320, 235), 0u);
    EXPECT_TRUE(depthUntouched(scene.device));
}

TEST(ProcessVertices, SkippedTriangleKeepsTheWalkInStep) {
    // Triangles 0 and 2 drawn with 1 skipped look exactly like a stream of only those two.
    const ZuVector3 corners[3][3] = {
        {atPixel(100, 100), atPixel(140, 100), atPixel(120, 140)},
        {atPixel(300, 100), atPixel(340, 100), atPixel(320, 140)},
        {atPixel(500, 100), atPixel(540, 100), atPixel(520, 140)},
    };
    ZuOffscreenDevice skipping, pair;
    ZuTestStream all(0x112), two(0x112);
    for (int t = 0; t < 3; ++t) {
        ZuAddFacingTriangle(&all, kEye, corners[t][0], corners[t][1], corners[t][2], kTowardEye);
        if (t != 1) ZuAddFacingTriangle(&two, kEye, corners[t][0], corners[t][1], corners[t][2], kTowardEye);
    }
    ZuDeviceSetRenderState(skipping.get(), ZuRsTexturedDepth, 0);
    ZuDeviceSetRenderState(pair.get(), ZuRsTexturedDepth, 0);
    all.bind(skipping.get());
    two.bind(pair.get());
    ZuMatrixCopy(&skipping->combined, &skipping->viewportMatrix);
    ZuMatrixCopy(&pair->combined, &pair->viewportMatrix);
    skipping->triangleVisible = {true, false, true};
    pair->triangleVisible = {true, true};

    EXPECT_TRUE(processVertices(skipping.get()));
    EXPECT_TRUE(processVertices(pair.get()));
    EXPECT_EQ(skipping.color, pair.color);
    EXPECT_EQ(skipping.pixel(520, 110), 0x00FFFFFFu);
    EXPECT_EQ(skipping.pixel(320, 110), 0u);
}

TEST(ProcessVertices, SevenVerticesMakeTwoTriangles) {
    ZuOffscreenDevice device;
    ZuDeviceSetRenderState(device.get(), ZuRsTexturedDepth, 0);
    ZuTestStream stream(0x112);
    ZuAddFacingTriangle(&stream, kEye, atPixel(100, 100), atPixel(140, 100), atPixel(120, 140), kTowardEye);
    ZuAddFacingTriangle(&stream, kEye, atPixel(300, 100), atPixel(340, 100), atPixel(320, 140), kTowardEye);
    stream.addLit(atPixel(500, 300), kTowardEye);
    stream.bind(device.get());
    EXPECT_TRUE(ZuDeviceDraw(device.get()));
    EXPECT_EQ(device->triangleVisible.size(), 2u);
    EXPECT_EQ(device->nextVertex, device->streamData + 6 * 32);
    EXPECT_EQ(device.pixel(120, 110), 0x00FFFFFFu);
    EXPECT_EQ(device.pixel(320, 110), 0x00FFFFFFu);
}

TEST(ProcessVertices, TriangleBeyondTheVisibilitySetIsNotDrawn) {
    ZuOffscreenDevice device;
    ZuDeviceSetRenderState(device.get(), ZuRsTexturedDepth, 0);
    ZuTestStream stream(0x112);
    ZuAddFacingTriangle(&stream, kEye, atPixel(100, 100), atPixel(140, 100), atPixel(120, 140), kTowardEye);
    ZuAddFacingTriangle(&stream, kEye, atPixel(300, 100), atPixel(340, 100), atPixel(320, 140), kTowardEye);
    stream.bind(device.get());
    ZuMatrixCopy(&device->combined, &device->viewportMatrix);
    device->triangleVisible = {true};
    EXPECT_TRUE(processVertices(device.get()));
    EXPECT_EQ(device.pixel(120, 110), 0x00FFFFFFu);
    EXPECT_EQ(device.pixel(320, 110), 0u);
}

TEST(ProcessVertices, NormalsTurnWithThePositions) {
    // Rotated a quarter turn about X, the stored normal (0, 1, 0) points along world z, toward a light that
    // travels along −z. Turned the other way it would face away and stay black.
    ZuOffscreenDevice device;
    ZuDeviceSetRenderState(device.get(), ZuRsTexturedDepth, 0);
    ZuLight light;
    light.diffuse = {0.5f, 0.25f, 0.75f, 1};
    light.ambient = {0, 0, 0, 1};
    light.direction = {0, 0, -1};
    ZuDeviceSetLight(device.get(), 0, &light);
    device->material.ambient = {0, 0, 0, 1};
    ZuMatrixRotationX(&device->world, 1.5707964f);
    // World (x, y, z) comes from object (x, z, −y) under this rotation.
    ZuTestStream stream(0x112);
    ZuVector3 world[3] = {atPixel(300, 220), atPixel(340, 220), atPixel(320, 260)};
    ZuVector3 object[3];
    for (int k = 0; k < 3; ++k) object[k] = {world[k].x, world[k].z, -world[k].y};
    ZuAddFacingTriangle(&stream, kEye, object[0], object[1], object[2], {0, 1, 0});
    stream.bind(device.get());

    EXPECT_TRUE(ZuDeviceDraw(device.get()));
    ASSERT_TRUE(device->triangleVisible[0]);
    EXPECT_EQ(device.pixel(320, 235), 0x00BF3F7Fu);  // (127, 63, 191)
}

namespace {

// The demo's lens with the camera at the origin looking along +z.
struct OpenView {
    ZuOffscreenDevice device;
    ZuGradientTexture texture{8, 8};
    ZuTestStream stream{0x112};

    OpenView() {
        ZuUseDemoCamera(device.get());
        ZuMatrixIdentity(&device->view);
        device->cameraPosition = kEye;
        device->textures[0] = texture.get();
    }
    // Completes `combined` as the draw call does and runs vertex processing on every triangle.
    void processAll() {
        stream.bind(device.get());
        ZuMatrix scratch;
        ZuMatrixCopy(&device->combined, &device->world);
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->view);
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->projection);
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->projectionWindowMatrix);
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->viewportMatrix);
        device->triangleVisible.assign(device->vertexCount / 3, true);
        processVertices(device.get());
    }
};

}  // namespace

TEST(ProcessVertices, TriangleCrossingTheNearPlaneIsDrawnClipped) {
    // A floor 2 units below the eye from depth 30 to a corner 10 units behind the eye. The near plane (depth
    // 10) cuts it at row 240 + 240 × 0.2 × ys ≈ 356; its far edge lies on row ≈ 279. Drawn unclipped, the
    // vertex behind the eye would mirror part of it above the horizon.
    OpenView view;
    ZuAddFacingTriangle(&view.stream, kEye, {-5, -2, 30}, {5, -2, 30}, {0, -2, -10}, {0, 1, 0});
    view.stream.bind(view.device.get());
    const std::vector<uint8_t> before = view.device.color;
    ASSERT_TRUE(ZuDeviceDraw(view.device.get()));
    ASSERT_TRUE(view.device->triangleVisible[0]);

    int drawn = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const size_t i = (size_t(y) * 640 + x) * 3;
            const bool changed = before[i] != view.device.color[i] || before[i + 1] != view.device.color[i + 1] ||
                                 before[i + 2] != view.device.color[i + 2];
            const bool written = view.device.depth(x, y) != 65535;
            EXPECT_EQ(changed, written) << x << ", " << y;
            if (!written) continue;
            ++drawn;
            ASSERT_GE(y, 277) << "pixel above the floor's far edge at " << x;
            ASSERT_LE(y, 358) << "pixel nearer than the near plane at " << x;
        }
    }
    EXPECT_GT(drawn, 5000);
    EXPECT_NE(view.device.depth(320, 300), 65535);
    EXPECT_LT(view.device.depth(320, 355), 1000);  // close to the near plane: depth near 0
}

TEST(ProcessVertices, TriangleWhollyBehindTheEyeOrTheNearPlaneDrawsNothing) {
    struct Case {
        const char* name;
        float z;
    } cases[] = {{"behind the eye", -5.0f}, {"between the eye and the near plane", 5.0f}};
    for (const Case& c : cases) {
        OpenView view;
        ZuAddFacingTriangle(&view.stream, kEye, {-1, -1, c.z}, {1, -1, c.z}, {0, 1, c.z}, kTowardEye);
        const std::vector<uint8_t> before = view.device.color;
        view.processAll();
        EXPECT_EQ(changedPixels(view.device, before), 0) << c.name;
        EXPECT_TRUE(depthUntouched(view.device)) << c.name;
    }
}

TEST(ProcessVertices, HugeTriangleIsClippedToTheGuardBandAndFilledExactly) {
    // Apex at pixel (320, 120); the other two corners some 3 × 10^9 pixels away, beyond 32-bit pixel
    // coordinates. Every pixel clearly inside is coloured, every pixel clearly outside is not.
    ZuOffscreenDevice device;
    ZuTestStream stream(0x042);
    const float far = 1e7f;
    const ZuVector3 apex = atPixel(320, 120), left = {-far, -far, 0.5f}, right = {far, -far, 0.5f};
    ZuAddFacingTriangle(&stream, kEye, apex, left, right, {0, 0, 0}, 0x00336699);
    stream.bind(device.get());
    ASSERT_TRUE(ZuDeviceDraw(device.get()));

    // The edges in pixels: from the apex to (320 ∓ 320 far, 240 + 240 far).
    const double ex = 320.0 * double(far), ey = 240.0 * double(far);
    auto side = [](double px, double py, double dx, double dy) { return dx * (py - 120.0) - dy * (px - 320.0); };
    const double reach = 2.0 * std::hypot(ex, ey);  // two pixels of distance from an edge
    int checked = 0;
    for (int y = 0; y < 480; y += 3) {
        for (int x = 0; x < 640; x += 3) {
            const double l = side(x, y, -ex, ey + 120.0), r = side(x, y, ex, ey + 120.0);
            const bool inside = l < -reach && r > reach && y > 122;
            const bool outside = l > reach || r < -reach || y < 118;
            if (inside) {
                EXPECT_EQ(device.pixel(x, y), 0x00336699u) << x << ", " << y;
            } else if (outside) {
                EXPECT_EQ(device.pixel(x, y), 0u) << x << ", " << y;
            }
            checked += inside;
        }
    }
    EXPECT_GT(checked, 5000);
}
