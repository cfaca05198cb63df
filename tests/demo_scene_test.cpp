// The demo's set-up and key input: device, mesh, vertex buffer, texture, camera and lens; the six keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zindrel/matrix.h"
#include "support/demo_harness.h"
#include "support/temp_folder.h"

namespace {

// Compares exactly, without a tolerance, which works because the expected matrices come from the
// same library calls with the same inputs. A failure names the element and the loop goes on to the
// others.
void expectMatrixEqual(const ZuMatrix& actual, const ZuMatrix& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(actual[i], expected[i]) << "element " << i;
}

// The edge from b to a, from positions alone; normals and texture coordinates play no part in the
// winding check.
ZuVector3 minus(const ZuMeshVertex& a, const ZuMeshVertex& b) { return ZuVector3{a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace

TEST(DemoScene, SetUpBuildsDeviceBufferTextureCameraAndLens) {
    ZuDemoHarness harness;
    ASSERT_TRUE(harness.inBuildFolder);
    ASSERT_NE(harness.window, nullptr);
    const ZuDemoApp& demo = *harness.demo;
    ASSERT_NE(demo.device, nullptr);
    const ZuDevice& device = *demo.device;
    EXPECT_EQ(device.hwnd, harness.window);
    EXPECT_NE(device.colorBits, nullptr);
    EXPECT_EQ(device.vertexFormat, 0x112u);
    EXPECT_EQ(device.vertexStride, 32u);
    EXPECT_EQ(device.streamBuffer, nullptr) << "the stream is bound by the frames, not by set-up";

    EXPECT_EQ(demo.objectPosition.x, 10.0f);
    EXPECT_EQ(demo.objectPosition.y, 5.0f);
    EXPECT_EQ(demo.objectPosition.z, 15.0f);

    ASSERT_NE(demo.vertexBuffer, nullptr);
    // Eight triangles of three vertices at 32 bytes each: 24 × 32 = 768.
    EXPECT_EQ(demo.vertexBuffer->byteSize, 768u);
    ASSERT_NE(demo.vertexBuffer->data, nullptr);
    EXPECT_EQ(std::memcmp(demo.vertexBuffer->data, demo.vertices, 768), 0);
    // The sphere is still zero after set-up, so nothing may rely on it having been worked out by
    // then.
    EXPECT_EQ(demo.vertexBuffer->sphereRadius, 0.0f);
    EXPECT_EQ(demo.vertexBuffer->sphereCenter.x, 0.0f);

    ASSERT_NE(demo.texture, nullptr);
    // Unlike the stream, the texture is bound once by set-up, in slot 0 alone.
    EXPECT_EQ(device.textures[0], demo.texture);
    for (int slot = 1; slot < 8; ++slot) EXPECT_EQ(device.textures[slot], nullptr) << "slot " << slot;

    ZuMatrix view, projection, identity;
    // These numbers repeat the demo's own camera and lens: 0.7853982 is a quarter of π, or 45°,
    // and 1.3333334 is 640 / 480. As the comparison is exact, a change to either in set-up has to
    // be made here too.
    const ZuVector3 eye{0.0f, 0.0f, -12.0f}, target{1.0f, 2.0f, 3.0f}, up{0.0f, 1.0f, 0.0f};
    ZuMatrixLookAt(&view, &eye, &target, &up);
    ZuMatrixPerspectiveFov(&projection, 0.7853982f, 1.3333334f, 10.0f, 110.0f);
    ZuMatrixIdentity(&identity);
    expectMatrixEqual(device.view, view);
    expectMatrixEqual(device.projection, projection);
    expectMatrixEqual(device.world, identity);

    // Recovered through the inverse of the view's rotation: the eye, up to float rounding.
    EXPECT_NEAR(device.cameraPosition.x, 0.0f, 1e-5f);
    EXPECT_NEAR(device.cameraPosition.y, 0.0f, 1e-5f);
    EXPECT_NEAR(device.cameraPosition.z, -12.0f, 1e-5f);
}

// Triangles 0 to 3 are the sides and 4 to 7 the base. The mesh is built even with no window, so no
// harness is needed.
TEST(DemoScene, MeshIsASquarePyramidWoundAlongItsNormals) {
    ZuDemoApp demo;
    demo.setUp(nullptr);
    // The apex stands 10 above the centre of the base. The zeros in both are normals, which are
    // not compared.
    const ZuMeshVertex apex{-0.7767f, 0.323f, 10.005f, 0, 0, 0, 0.5f, 1.0f};
    const ZuMeshVertex centre{-0.7767f, 0.323f, 0.005f, 0, 0, 0, 0.5f, 0.5f};
    for (int t = 0; t < 8; ++t) {
        SCOPED_TRACE("triangle " + std::to_string(t));
        const ZuMeshVertex* v = &demo.vertices[3 * t];
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(v[i].nx, v[0].nx);
            EXPECT_EQ(v[i].ny, v[0].ny);
            EXPECT_EQ(v[i].nz, v[0].nz);
        }
        EXPECT_NEAR(std::sqrt(v[0].nx * v[0].nx + v[0].ny * v[0].ny + v[0].nz * v[0].nz), 1.0f, 1e-4f);
        // The cross product of the two edges leaving the first vertex points to the side from
        // which the winding is seen. Swapping two vertices would flip its sign, so a positive dot
        // product with the stored normal ties the two together.
        const ZuVector3 a = minus(v[1], v[0]), b = minus(v[2], v[0]);
        const ZuVector3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        EXPECT_GT(n.x * v[0].nx + n.y * v[0].ny + n.z * v[0].nz, 0.0f) << "winding against the normal";

        const ZuMeshVertex& anchor = t < 4 ? v[0] : v[1];  // sides: apex first; base: centre second
        const ZuMeshVertex& expected = t < 4 ? apex : centre;
        EXPECT_EQ(anchor.x, expected.x);
        EXPECT_EQ(anchor.y, expected.y);
        EXPECT_EQ(anchor.z, expected.z);
        EXPECT_EQ(anchor.u, expected.u);
        EXPECT_EQ(anchor.v, expected.v);
        for (int i = 0; i < 3; ++i) {
            // Compares addresses, not values, to leave out the one vertex already checked as apex
            // or centre.
            if (&v[i] == &anchor) continue;
            EXPECT_EQ(v[i].z, 0.005f);  // a base corner: 5 from the centre on both axes
            EXPECT_NEAR(std::fabs(v[i].x - centre.x), 5.0f, 1e-5f);
            EXPECT_NEAR(std::fabs(v[i].y - centre.y), 5.0f, 1e-5f);
            if (t >= 4) {  // the base maps the whole texture, v growing downward in y
                // The base runs from x = -5.7767 to 4.2233, which gives u from 0 to 1, and from y
                // = 5.323 down to -4.677, which gives v from 0 to 1. The centre lands on (0.5,
                // 0.5), as expected above.
                EXPECT_NEAR(v[i].u, (v[i].x - -5.7767f) / 10.0f, 1e-6f);
                EXPECT_NEAR(v[i].v, (5.323f - v[i].y) / 10.0f, 1e-6f);
            }
        }
        if (t < 4) {  // a side puts (0, 0) and (1, 0) at its two base corners
            EXPECT_EQ(v[1].u, 0.0f);
            EXPECT_EQ(v[2].u, 1.0f);
            EXPECT_EQ(v[1].v, 0.0f);
            EXPECT_EQ(v[2].v, 0.0f);
        }
    }
}

TEST(DemoScene, WithoutAWindowEverythingButTheDeviceBuffersIsBuilt) {
    // No harness sets the working folder here, and set-up looks for the bitmap relative to it.
    std::filesystem::current_path(ZU_BINARY_DIR);
    ZuDemoApp demo;
    EXPECT_EQ(demo.device, nullptr);
    demo.setUp(nullptr);
    ASSERT_NE(demo.device, nullptr);
    EXPECT_EQ(demo.device->hwnd, nullptr);
    EXPECT_EQ(demo.device->colorBits, nullptr);
    EXPECT_EQ(demo.device->depth16, nullptr);
    ASSERT_NE(demo.vertexBuffer, nullptr);
    EXPECT_NE(demo.texture, nullptr);
    EXPECT_EQ(demo.device->textures[0], demo.texture);
    EXPECT_NEAR(demo.device->cameraPosition.z, -12.0f, 1e-5f);
}

TEST(DemoScene, WithoutTheBitmapThePyramidsFillDepthButLeaveTheColourBlue) {
    // Used only for its window; the demo under test is a second one, set up on that window from a
    // folder without the bitmap.
    ZuDemoHarness harness;
    ASSERT_NE(harness.window, nullptr);
    const ZuTempFolder folder("zindrel-no-bitmap-");
    ASSERT_NE(folder.path(), "");
    std::filesystem::current_path(folder.path());
    ZuDemoApp demo;
    demo.setUp(harness.window);
    // Goes back before the first check that could leave the test early, so later tests find the
    // build folder and the temporary one is no longer in use when its object ends.
    std::filesystem::current_path(ZU_BINARY_DIR);
    EXPECT_EQ(demo.texture, nullptr);
    EXPECT_EQ(demo.device->textures[0], nullptr);
    ASSERT_NE(demo.vertexBuffer, nullptr);

    demo.renderFrame();
    const ZuDevice& device = *demo.device;
    int nearPixels = 0;
    for (int y = 0; y < device.height; ++y) {
        for (int x = 0; x < device.width; ++x) {
            // Counts pixels nearer than 65535, the largest 16-bit depth. This stands before the
            // skip below, so the text box counts too. Depth rows are indexed by width, colour rows
            // by pitch.
            nearPixels += device.depth16[y * device.width + x] < 65535;
            if (y < 20 && x < 80) continue;  // the frame-rate text
            const uint8_t* p = device.colorBits + y * device.pitch + 3 * x;
            ASSERT_TRUE(p[0] == 0xFF && p[1] == 0 && p[2] == 0) << "pixel (" << x << ", " << y << ") is not blue";
        }
    }
    // Without this, a frame in which no pyramid was drawn at all would pass the blue check.
    EXPECT_GT(nearPixels, 1000);
}

TEST(DemoInput, EachHeldKeyMovesOneCoordinateByOneAndOpposingKeysCancel) {
    ZuDemoHarness harness;
    ZuDemoApp& demo = *harness.demo;
    const struct {
        std::initializer_list<int> keys;
        float x, y, z;
    } cases[] = {
        {{}, 10, 5, 15},
        {{'W'}, 10, 5, 16},
        {{'S'}, 10, 5, 14},
        {{'A'}, 9, 5, 15},
        {{'D'}, 11, 5, 15},
        {{'Z'}, 10, 6, 15},
        {{'X'}, 10, 4, 15},
        {{'W', 'S'}, 10, 5, 15},
        {{'A', 'D'}, 10, 5, 15},
        {{'Z', 'X'}, 10, 5, 15},
        {{'D', 'Z', 'W'}, 11, 6, 16},
        {{'W', 'S', 'A', 'D', 'Z', 'X'}, 10, 5, 15},
        {{'Q', 'E', 0x26}, 10, 5, 15},  // other keys do nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()));
        demo.objectPosition = ZuVector3{10.0f, 5.0f, 15.0f};
        // Replaces the held set and does not add to it: after the W row, the S row expects 14,
        // which a W still held would turn into 15.
        ZuDemoHarness::holdKeys(c.keys);
        // The result is dropped on purpose: reading the record empties it, so the check below sees
        // only the polls of this one handleInput call.
        ZuDemoHarness::polledKeys();
        demo.handleInput();
        EXPECT_EQ(demo.objectPosition.x, c.x);
        EXPECT_EQ(demo.objectPosition.y, c.y);
        EXPECT_EQ(demo.objectPosition.z, c.z);
        // All six keys are polled once each, in this order, whatever is held. Opposing keys
        // therefore both act, and W with S gives 15 + 1 - 1 = 15.
        EXPECT_EQ(ZuDemoHarness::polledKeys(), (std::vector<int>{'W', 'S', 'A', 'D', 'Z', 'X'}));
    }

    // Held over several steps the moves add up, one unit a step.
    demo.objectPosition = ZuVector3{10.0f, 5.0f, 15.0f};
    ZuDemoHarness::holdKeys({'A', 'X'});
    // The position is not reset between the steps: x goes 10, 9, 8, 7 and y goes 5, 4, 3, 2.
    for (int i = 0; i < 3; ++i) demo.handleInput();
    EXPECT_EQ(demo.objectPosition.x, 7.0f);
    EXPECT_EQ(demo.objectPosition.y, 2.0f);
    EXPECT_EQ(demo.objectPosition.z, 15.0f);
}
