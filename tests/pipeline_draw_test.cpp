// The draw call: the combined matrix it builds with and without the projection window, streams too short
// for a triangle, formats without positions, and the pre-transformed path's fresh start.
#include <gtest/gtest.h>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

// Starts from the identity and multiplies by one factor at a time, left to right, so {a, b, c}
// gives ((I × a) × b) × c. Grouping matters as well as order, because float products grouped
// otherwise can differ in their last bits.
ZuMatrix product(std::initializer_list<const ZuMatrix*> factors) {
    ZuMatrix result, scratch;
    ZuMatrixIdentity(&result);
    for (const ZuMatrix* m : factors) ZuMatrixMultiplyInPlace(&scratch, &result, m);
    return result;
}

// Exact equality, no tolerance: the expected product has to round just as the draw's own matrix
// does.
void expectMatrix(const ZuMatrix& actual, const ZuMatrix& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(actual[i], expected[i]) << "element " << i;
}

// The stream starts empty and unbound: a test adds its vertices, then binds, then draws.
struct DemoDraw {
    ZuOffscreenDevice device;
    ZuTestStream stream{0x112};
    DemoDraw() {
        ZuUseDemoCamera(device.get());
        device->world = ZuDemoWorld(10);
        device->world[14] = 60.0f;  // wholly inside the view
    }
};

}  // namespace

TEST(DrawCall, CombinedMatrixWithAndWithoutTheProjectionWindow) {
    DemoDraw scene;
    ZuAddDemoPyramid(&scene.stream);
    scene.stream.bind(scene.device.get());
    const ZuProjectionWindow window{-0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    ZuDeviceSetProjectionWindow(scene.device.get(), &window);
    ZuDevice* d = scene.device.get();

    EXPECT_TRUE(ZuDeviceDraw(d));
    expectMatrix(d->combined,
                 product({&d->world, &d->view, &d->projection, &d->projectionWindowMatrix, &d->viewportMatrix}));
    // The window is switched off here, not unset; its matrix must then drop out of the product.
    ZuDeviceSetRenderState(d, ZuRsProjectionWindow, 0);
    EXPECT_TRUE(ZuDeviceDraw(d));
    expectMatrix(d->combined, product({&d->world, &d->view, &d->projection, &d->viewportMatrix}));
}

TEST(DrawCall, FewerThanThreeVerticesDrawNothing) {
    DemoDraw scene;
    scene.stream.addLit({1, 1, 1}, {0, 0, -1});
    scene.stream.addLit({2, 1, 1}, {0, 0, -1});
    scene.stream.bind(scene.device.get());
    // Three leftover verdicts for two vertices, which make 2 / 3 = 0 triangles: the draw has to
    // empty the set and still report success.
    scene.device->triangleVisible.assign(3, true);
    const std::vector<uint8_t> before = scene.device.color;
    EXPECT_TRUE(ZuDeviceDraw(scene.device.get()));
    EXPECT_TRUE(scene.device->triangleVisible.empty());
    EXPECT_EQ(scene.device.color, before);
}

TEST(DrawCall, FormatWithoutPositionsLeavesTheSetAndDrawsNothing) {
    DemoDraw scene;
    ZuAddDemoPyramid(&scene.stream);
    scene.stream.bind(scene.device.get());
    ZuDeviceSetVertexFormat(scene.device.get(), 0x110);
    // Two unlike verdicts, where the pyramid has eight triangles, so a set that was emptied,
    // resized or refilled would show.
    scene.device->triangleVisible = {true, false};
    const std::vector<uint8_t> before = scene.device.color;
    EXPECT_TRUE(ZuDeviceDraw(scene.device.get()));
    EXPECT_EQ(scene.device->triangleVisible, (std::vector<bool>{true, false}));
    EXPECT_EQ(scene.device.color, before);
}

TEST(DrawCall, PreTransformedFormatStartsFromTheIdentity) {
    DemoDraw scene;
    ZuAddDemoPyramid(&scene.stream);
    scene.stream.bind(scene.device.get());
    ZuDevice* d = scene.device.get();
    ZuDeviceSetVertexFormat(d, 0x004);
    // Values 2 to 17, far from an identity: a draw that multiplied onto them would miss the
    // expected product.
    for (int i = 0; i < 16; ++i) d->combined[i] = float(i + 2);  // left over from an earlier draw
    d->triangleVisible = {false, true};

    EXPECT_TRUE(ZuDeviceDraw(d));
    // World, view and projection stay out of the product, although the scene has set a world and a
    // camera.
    expectMatrix(d->combined, product({&d->projectionWindowMatrix, &d->viewportMatrix}));
    EXPECT_EQ(d->triangleVisible, (std::vector<bool>{false, true}));
}
