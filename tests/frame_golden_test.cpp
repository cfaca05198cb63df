// Whole frames through the draw call: the demo's pyramid, camera and lens at several angles, a copy that
// crosses the near plane, and a coloured specular light, each matched to stored colour and depth hashes.
// Regenerate with: ZU_UPDATE_GOLDEN=1 ctest --test-dir build -R Frame
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pipeline/draw_state.h"
#include "support/golden_frame.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"
#include "support/plain_paths.h"
#include "support/test_threads.h"

namespace {

// After a clear, the pyramid in stream at the base position and again offset.
void drawDemoCopies(ZuDevice* device, ZuTestStream& stream, int degrees, ZuVector3 offset) {
    ZuDeviceClear(device, 1.0f);
    const ZuMatrix base = ZuDemoWorld(degrees);
    device->world = base;
    stream.bind(device);
    ZuDeviceDraw(device);

    ZuMatrix translation, world;
    ZuMatrixIdentity(&translation);
    translation[12] = offset.x;
    translation[13] = offset.y;
    translation[14] = offset.z;
    ZuMatrixMultiply(&world, &base, &translation);
    device->world = world;
    stream.bind(device);
    ZuDeviceDraw(device);
}

// The demo's scene: an 8 × 8 texture in slot 0, the pyramid drawn at the base position and again offset.
struct DemoFrame : ZuDemoTestScene {
    static std::string name(const char* prefix, int degrees) {
        char text[32];
        std::snprintf(text, sizeof text, "%s_%03d", prefix, degrees);
        return text;
    }

    void draw(int degrees, ZuVector3 offset) { drawDemoCopies(device.get(), stream, degrees, offset); }
};

void checkDemoScene() {
    for (int degrees : {1, 45, 120, 200, 300}) {
        DemoFrame frame;
        frame.draw(degrees, {10.0f, 5.0f, 15.0f});
        EXPECT_TRUE(ZuMatchesGoldenFrame(DemoFrame::name("demo", degrees), frame.device));
    }
}

void checkNearPlane() {
    // The second copy's origin lands 8 units in front of the eye, inside the near distance of 10.
    for (int degrees : {30, 150}) {
        DemoFrame frame;
        frame.draw(degrees, {0.0f, 0.0f, -28.0f});
        EXPECT_TRUE(ZuMatchesGoldenFrame(DemoFrame::name("near_plane", degrees), frame.device));
    }
}

void checkSpecularLight() {
    DemoFrame frame;
    ZuLight light;
    light.diffuse = {0.9f, 0.6f, 0.3f, 1.0f};
    light.specular = {0.5f, 0.5f, 0.8f, 1.0f};
    light.ambient = {0.1f, 0.1f, 0.2f, 1.0f};
    light.direction = {0.3f, -0.4f, 0.866f};
    ZuDeviceSetLight(frame.device.get(), 0, &light);
    frame.device->material.power = 4.0f;
    ZuDeviceSetRenderState(frame.device.get(), ZuRsSpecular, 1);
    ZuDeviceSetRenderState(frame.device.get(), ZuRsAmbient, 0x00101820);
    frame.draw(70, {10.0f, 5.0f, 15.0f});
    EXPECT_TRUE(ZuMatchesGoldenFrame("lit_070", frame.device));
}

// The demo's scene on a device made at 320 × 200, with a lens of that aspect.
void checkSizedFrame() {
    ZuDevice device;
    ASSERT_TRUE(ZuDeviceInitializeOffscreenSize(&device, 320, 200));
    ZuDeviceSetThreads(&device, ZuTestThreads());
    ZuDeviceSetDeferredFills(&device, ZuTestDeferred());
    ZuUseDemoCamera(&device, 320.0f / 200.0f);
    ZuTestStream stream(ZuFormatPositionNormalTex1);
    ZuAddDemoPyramid(&stream);
    ZuGradientTexture texture(8, 8);
    device.textures[0] = texture.get();
    drawDemoCopies(&device, stream, 75, {10.0f, 5.0f, 15.0f});
    ZuDeviceFinish(&device);
    const ZuFrameView frame{device.colorBits, device.pitch, device.depth16, device.width, device.height};
    EXPECT_TRUE(ZuMatchesGoldenFrame("sized_320x200", frame));
}

}  // namespace

TEST(Frame, DemoSceneAtSeveralAngles) { checkDemoScene(); }
TEST(Frame, CopyCrossingTheNearPlane) { checkNearPlane(); }
TEST(Frame, ColouredSpecularLightOnTheTurningPyramid) { checkSpecularLight(); }
TEST(Frame, DemoSceneOnASizedDevice) { checkSizedFrame(); }

// The same frames with every fast path replaced by its plain form.
TEST(Frame, EveryFrameWithThePlainPaths) {
    ZuPlainPaths plain;
    checkDemoScene();
    checkNearPlane();
    checkSpecularLight();
    checkSizedFrame();
}
