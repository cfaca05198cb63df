// Draw statistics: what each stage of one draw counts, for single triangles whose fate is known, the
// whole-sphere cull, a clipped triangle's pieces and the textured pixels that pass the depth test.
#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

// The demo camera at (0, 0, −12) looks toward (1, 2, 3): the point at distance t along that line.
ZuVector3 alongView(float t) {
    const float length = std::sqrt(1.0f + 4.0f + 225.0f);
    return ZuVector3{t / length, 2.0f * t / length, -12.0f + 15.0f * t / length};
}

ZuVector3 offset(ZuVector3 p, float dx, float dy) { return ZuVector3{p.x + dx, p.y + dy, p.z}; }

const ZuVector3 kCamera{0.0f, 0.0f, -12.0f};
const ZuVector3 kNormal{0.0f, 0.0f, -1.0f};

// A triangle about the point at distance t (moved dx along x), 2 × size units across.
void addTriangle(ZuTestStream* stream, float t, bool facing = true, float dx = 0.0f, float size = 1.0f) {
    const ZuVector3 c = offset(alongView(t), dx, 0.0f);
    ZuAddFacingTriangle(stream, kCamera, offset(c, -size, -size), offset(c, size, -size), offset(c, 0.0f, size),
                        kNormal, 0x00FFFFFF, facing);
}

ZuDrawStats draw(ZuDevice* device, ZuTestStream* stream, bool* drawn = nullptr) {
    stream->bind(device);
    const bool result = ZuDeviceDraw(device);
    if (drawn) *drawn = result;
    ZuDrawStats stats;
    ZuDeviceGetDrawStats(device, &stats);
    return stats;
}

void expectStats(const ZuDrawStats& s, const ZuDrawStats& e, const char* name) {
    EXPECT_EQ(s.triangles, e.triangles) << name;
    EXPECT_EQ(s.backFacing, e.backFacing) << name;
    EXPECT_EQ(s.outsideFrustum, e.outsideFrustum) << name;
    EXPECT_EQ(s.clipped, e.clipped) << name;
    EXPECT_EQ(s.textured, e.textured) << name;
    EXPECT_EQ(s.gouraud, e.gouraud) << name;
}

}  // namespace

TEST(DrawStats, EachStageCountsTheTrianglesItRemovesOrDraws) {
    struct Case {
        const char* name;
        void (*build)(ZuTestStream*);
        ZuDrawStats expected;  // depthPassed not compared: the coloured format draws no depth
    } cases[] = {
        {"one triangle in view", [](ZuTestStream* s) { addTriangle(s, 30.0f); }, {1, 0, 0, 0, 0, 1, 0}},
        {"one triangle facing away", [](ZuTestStream* s) { addTriangle(s, 30.0f, false); }, {1, 1, 0, 0, 0, 0, 0}},
        // The bounding sphere about the origin reaches the far triangle, so it crosses the planes and the
        // triangle test removes the one off to the side.
        {"one of two beside the view",
         [](ZuTestStream* s) {
             addTriangle(s, 30.0f);
             addTriangle(s, 30.0f, true, 400.0f);
         },
         {2, 0, 1, 0, 0, 1, 0}},
        // One corner in front of the near plane (10 units from the camera): the near plane leaves a
        // quadrilateral, drawn as two pieces.
        {"one triangle through the near plane",
         [](ZuTestStream* s) {
             const ZuVector3 c = alongView(30.0f);
             ZuAddFacingTriangle(s, kCamera, offset(c, -2.0f, 0.0f), offset(c, 2.0f, 0.0f), alongView(5.0f),
                                 kNormal, 0x00FFFFFF);
         },
         {1, 0, 0, 1, 0, 2, 0}},
        {"a back face and a side triangle together",
         [](ZuTestStream* s) {
             addTriangle(s, 30.0f, false);
             addTriangle(s, 30.0f, true, 400.0f);
             addTriangle(s, 40.0f);
         },
         {3, 1, 1, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        ZuOffscreenDevice device;
        ZuUseDemoCamera(device.get());
        ZuTestStream stream(0x042);
        c.build(&stream);
        expectStats(draw(device.get(), &stream), c.expected, c.name);
    }
}

TEST(DrawStats, AWhollyOutsideSphereCountsEveryTriangleAndDrawsNone) {
    ZuOffscreenDevice device;
    ZuUseDemoCamera(device.get());
    ZuTestStream stream(0x112);
    ZuAddDemoPyramid(&stream);
    device->world = ZuDemoWorld(10);
    device->world[14] = -200.0f;  // behind the camera
    bool drawn = true;
    const ZuDrawStats s = draw(device.get(), &stream, &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(s.triangles, 8u);
    EXPECT_EQ(s.outsideFrustum, 8u);
    EXPECT_EQ(s.textured + s.gouraud + s.clipped, 0u);
    EXPECT_EQ(s.depthPassed, 0u);
}

TEST(DrawStats, TexturedPixelsThatPassTheDepthTestAreCountedPerDraw) {
    ZuOffscreenDevice device;
    ZuUseDemoCamera(device.get());
    ZuGradientTexture texture(8, 8);
    device->textures[0] = texture.get();
    ZuTestStream near(0x112), far(0x112);
    addTriangle(&near, 30.0f);
    addTriangle(&far, 60.0f, true, 0.0f, 0.25f);  // an eighth of the near one's size on the screen

    // One triangle on a cleared buffer: every pixel it covers passes once and leaves its depth.
    const ZuDrawStats first = draw(device.get(), &near);
    expectStats(first, {1, 0, 0, 0, 1, 0, 0}, "first draw");
    uint64_t written = 0;
    for (int i = 0; i < 640 * 480; ++i) written += device->depth16[i] != 0xFFFF;
    EXPECT_GT(written, 100u);
    EXPECT_EQ(first.depthPassed, written);

    // The same triangle again: equal depths pass, and the count starts again from zero.
    EXPECT_EQ(draw(device.get(), &near).depthPassed, written);
    // A triangle behind it, wholly hidden: drawn, but no pixel passes.
    const ZuDrawStats hidden = draw(device.get(), &far);
    EXPECT_EQ(hidden.textured, 1u);
    EXPECT_EQ(hidden.depthPassed, 0u);
}

TEST(DrawStats, ThreadsCountWhatOneThreadCounts) {
    // The demo's two copies, the second through the near plane: the same counts on one thread and on four,
    // where the bands of a triangle fill on separate threads.
    ZuDrawStats counted[2];
    for (int run = 0; run < 2; ++run) {
        ZuOffscreenDevice device;
        ZuDeviceSetThreads(device.get(), run == 0 ? 1 : 4);
        ZuUseDemoCamera(device.get());
        ZuGradientTexture texture(8, 8);
        device->textures[0] = texture.get();
        ZuTestStream stream(0x112);
        ZuAddDemoPyramid(&stream);
        device->world = ZuDemoWorld(30);
        draw(device.get(), &stream);
        device->world[14] = -4.0f;  // 8 units in front of the eye, inside the near distance
        counted[run] = draw(device.get(), &stream);
    }
    expectStats(counted[1], counted[0], "four threads");
    EXPECT_EQ(counted[1].depthPassed, counted[0].depthPassed);
    EXPECT_GT(counted[0].clipped, 0u);
    EXPECT_GT(counted[0].depthPassed, 0u);
}
