// Frustum culling: planes, the sphere and triangle tests with their strict comparisons, the per-draw light
// directions, rejection of a whole object, and the sphere grown by the world matrix's scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The six planes of the box [−1, 1]³, normals pointing out.
void boxPlanes(ZuPlane* planes) {
    planes[0] = {0, 1, 0, -1};
    planes[1] = {0, -1, 0, -1};
    planes[2] = {0, 0, -1, -1};
    planes[3] = {0, 0, 1, -1};
    planes[4] = {-1, 0, 0, -1};
    planes[5] = {1, 0, 0, -1};
}

float distanceTo(const ZuPlane& p, ZuVector3 v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

}  // namespace

TEST(PlaneFromPoints, UnitNormalFromTheCrossProductAndOffset) {
    struct Case {
        ZuVector3 p, q, o;
        ZuPlane expected;
    } cases[] = {
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, -1, 0}},  // P and Q exchanged: the other side
        {{0, 1, 5}, {1, 0, 5}, {0, 0, 5}, {0, 0, 1, -5}},
        {{0, 2, 0}, {3, 0, 0}, {0, 0, 0}, {0, 0, 1, 0}},  // long edges still give a unit normal
        {{2, 0, 1}, {2, 1, 0}, {2, 0, 0}, {1, 0, 0, -2}},
    };
    for (const Case& c : cases) {
        const ZuPlane plane = planeFromPoints(&c.p, &c.q, &c.o);
        EXPECT_EQ(plane.a, c.expected.a);
        EXPECT_EQ(plane.b, c.expected.b);
        EXPECT_EQ(plane.c, c.expected.c);
        EXPECT_EQ(plane.d, c.expected.d);
    }
}

TEST(BuildFrustum, DemoLensFromTheOriginGivesOutwardPlanes) {
    ZuMatrix view, projection;
    ZuMatrixIdentity(&view);
    ZuMatrixPerspectiveFov(&projection, 0.7853982f, 1.3333334f, 10.0f, 110.0f);
    ZuFrustum frustum;
    buildFrustum(&view, &projection, &frustum);

    EXPECT_NEAR(frustum.corners[0].z, 10.0f, 1e-4f);
    EXPECT_NEAR(frustum.corners[6].z, 110.0f, 1e-3f);
    EXPECT_NEAR(frustum.planes[2].c, -1.0f, 1e-6f);  // near
    EXPECT_NEAR(frustum.planes[2].d, 10.0f, 1e-4f);
    EXPECT_NEAR(frustum.planes[3].c, 1.0f, 1e-6f);   // far
    EXPECT_NEAR(frustum.planes[3].d, -110.0f, 1e-3f);
    EXPECT_GT(frustum.planes[0].b, 0.0f);  // top
    EXPECT_LT(frustum.planes[1].b, 0.0f);  // bottom
    EXPECT_LT(frustum.planes[4].a, 0.0f);  // left
    EXPECT_GT(frustum.planes[5].a, 0.0f);  // right

    // Which planes a point is outside of, as a bit per plane.
    struct Case {
        ZuVector3 point;
        int outside;
    } cases[] = {
        {{0, 0, 60}, 0},     {{0, 0, 5}, 1 << 2},   {{0, 0, 120}, 1 << 3}, {{0, 40, 60}, 1 << 0},
        {{0, -40, 60}, 1 << 1}, {{-50, 0, 60}, 1 << 4}, {{50, 0, 60}, 1 << 5}, {{50, 40, 5}, 0x25},
    };
    for (const Case& c : cases) {
        int outside = 0;
        for (int i = 0; i < 6; ++i) {
            if (!(distanceTo(frustum.planes[i], c.point) < 0.0f)) outside |= 1 << i;
        }
        EXPECT_EQ(outside, c.outside) << c.point.x << ", " << c.point.y << ", " << c.point.z;
    }
}

TEST(SphereCrossesPlane, StrictAgainstTheRadiusAndNeverForNaN) {
    const ZuPlane unit{0, 0, 1, 0}, doubled{0, 0, 2, 0};
    struct Case {
        const ZuPlane* plane;
        ZuVector3 center;
        float radius;
        bool crosses;
    } cases[] = {
        {&unit, {0, 0, 2}, 2.0f, false},  // distance equals the radius
        {&unit, {0, 0, 2}, 2.0000002f, true},
        {&unit, {0, 0, -2}, 2.5f, true},  // the distance is taken unsigned
        {&unit, {0, 0, 0}, 0.0f, false},  // radius 0 never crosses
        {&doubled, {0, 0, 1}, 1.5f, true},  // divided by the normal's length: 2 / 2 = 1
        {&doubled, {0, 0, 1}, 1.0f, false},
        {&unit, {0, 0, kNaN}, 5.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sphereCrossesPlane(c.plane, &c.center, c.radius), c.crosses)
            << c.center.z << " radius " << c.radius;
    }
}

TEST(ClassifySphere, CrossingFirstThenStrictlyInsideAllSix) {
    ZuPlane planes[6];
    boxPlanes(planes);
    struct Case {
        ZuVector3 center;
        float radius;
        ZuSphereClass expected;
    } cases[] = {
        {{0, 0, 0}, 0.5f, ZuSphereInside},
        {{0, 0, 0}, 1.0f, ZuSphereInside},  // touches all six planes, crosses none
        {{0, 0, 0}, 1.5f, ZuSphereCrossing},
        {{3, 0, 0}, 0.9f, ZuSphereOutside},
        {{3, 0, 0}, 1.5f, ZuSphereCrossing},  // the planes are unbounded: it crosses y = ±1
        {{1.5f, 0, 0}, 0.5f, ZuSphereOutside},  // touching from outside is not crossing
        {{1.5f, 0, 0}, 0.6f, ZuSphereCrossing},
        {{1, 0, 0}, 0.0f, ZuSphereOutside},  // a centre on a plane is not inside it
        {{0.5f, 0.5f, 0.5f}, 0.0f, ZuSphereInside},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifySphere(&c.center, c.radius, planes), c.expected)
            << c.center.x << " radius " << c.radius;
    }
}

TEST(TriangleInFrustum, NeedsOneVertexStrictlyInside) {
    ZuPlane planes[6];
    boxPlanes(planes);
    struct Case {
        const char* name;
        ZuVector3 p0, p1, p2;
        bool passes;
    } cases[] = {
        {"wholly inside", {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, true},
        {"one vertex inside", {0, 0, 0}, {5, 0, 0}, {0, 5, 0}, true},
        {"vertices on planes", {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, false},
        {"large, each vertex outside some plane", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, false},
        {"NaN vertex, another inside", {kNaN, 0, 0}, {0, 0, 0}, {5, 5, 5}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(triangleInFrustum(planes, &c.p0, &c.p1, &c.p2), c.passes) << c.name;
    }
}

TEST(WorldSphereRadius, GrowsOnlyWithAScaleAboveOne) {
    const float r = 11.5f;
    for (int degrees = 0; degrees < 360; ++degrees) {
        ZuMatrix world = ZuDemoWorld(degrees);  // rotation and translation
        world[12] = 10.0f;
        ASSERT_EQ(worldSphereRadius(&world, r), r) << degrees << " degrees";
    }
    struct Case {
        float sx, sy, sz, expected;
    } cases[] = {
        {1, 1, 1, r}, {2, 2, 2, 2 * r}, {1, 3, 1, 3 * r}, {0.5f, 0.5f, 0.5f, r}, {-1, 1, 1, r}, {-4, 1, 1, 4 * r},
    };
    for (const Case& c : cases) {
        ZuMatrix world;
        ZuMatrixIdentity(&world);
        world[0] = c.sx;
        world[5] = c.sy;
        world[10] = c.sz;
        EXPECT_EQ(worldSphereRadius(&world, r), c.expected) << c.sx << " " << c.sy << " " << c.sz;
    }
}

namespace {

// A device with the demo's camera and lens and a fresh set of back-face verdicts.
struct FrustumScene {
    ZuOffscreenDevice device;
    ZuTestStream stream{0x112};

    FrustumScene() { ZuUseDemoCamera(device.get()); }
    void bind() { stream.bind(device.get()); }
    bool cull() {
        cullBackFaces(device.get());
        backFaces = device->triangleVisible;
        return cullFrustum(device.get());
    }
    std::vector<bool> backFaces;
};

}  // namespace

TEST(CullFrustum, ObjectWhollyOutsideKeepsTheBackFaceVerdicts) {
    FrustumScene scene;
    ZuAddDemoPyramid(&scene.stream);
    scene.bind();
    scene.device->world[14] = -200.0f;  // far behind the camera, clear of every plane

    EXPECT_FALSE(scene.cull());
    EXPECT_EQ(scene.device->triangleVisible, scene.backFaces);
    ZuMatrix worldView;
    ZuMatrixMultiply(&worldView, &scene.device->world, &scene.device->view);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(scene.device->combined[i], worldView[i]) << i;
    EXPECT_EQ(scene.stream.buffer.sphereCenter.z, -200.0f);

    // Through the draw call: false, and not a pixel or depth value touched.
    const std::vector<uint8_t> before = scene.device.color;
    EXPECT_FALSE(ZuDeviceDraw(scene.device.get()));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(scene.device->combined[i], worldView[i]) << i;
    EXPECT_EQ(scene.device.color, before);
    EXPECT_EQ(scene.device.depth(320, 240), 65535);
}

TEST(CullFrustum, ObjectWhollyInsideKeepsTheBackFaceVerdicts) {
    FrustumScene scene;
    ZuAddDemoPyramid(&scene.stream);
    scene.bind();
    scene.device->world = ZuDemoWorld(30);
    scene.device->world[14] = 60.0f;

    EXPECT_TRUE(scene.cull());
    const ZuVertexBuffer& buffer = scene.stream.buffer;
    EXPECT_EQ(classifySphere(&buffer.sphereCenter, buffer.sphereRadius, scene.device->frustum.planes),
              ZuSphereInside);
    EXPECT_EQ(scene.device->triangleVisible, scene.backFaces);
}

TEST(CullFrustum, CrossingObjectLosesTheTrianglesWithNoVertexStrictlyInside) {
    ZuOffscreenDevice device;
    ZuUseDemoCamera(device.get());
    ZuMatrixIdentity(&device->view);  // camera at the origin looking along +z
    device->cameraPosition = {0, 0, 0};
    ZuTestStream stream(0x112);
    const ZuVector3 eye{0, 0, 0}, n{0, 0, -1};
    ZuAddFacingTriangle(&stream, eye, {0, 0, 50}, {1, 0, 50}, {0, 1, 50}, n);                // inside
    ZuAddFacingTriangle(&stream, eye, {0, 0, 50}, {100, 0, 50}, {100, 1, 50}, n);            // one vertex in
    ZuAddFacingTriangle(&stream, eye, {-1000, -1000, 50}, {1000, -1000, 50}, {0, 1000, 50}, n);  // covers all
    ZuAddFacingTriangle(&stream, eye, {200, 0, 50}, {201, 0, 50}, {200, 1, 50}, n);          // to the right
    ZuAddFacingTriangle(&stream, eye, {0, 0, 60}, {1, 0, 60}, {0, 1, 60}, n, 0, false);      // facing away
    stream.bind(device.get());

    cullBackFaces(device.get());
    ASSERT_EQ(device->triangleVisible, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_TRUE(cullFrustum(device.get()));
    EXPECT_EQ(device->triangleVisible, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(device->nextVertex, device->streamData + 15 * 32);
}

TEST(CullFrustum, RefreshesEnabledLightDirectionsOnlyWithLightingOn) {
    FrustumScene scene;
    ZuAddDemoPyramid(&scene.stream);
    scene.bind();
    ZuLight spare;
    spare.direction = {0, 0, 1};
    ZuDeviceSetLight(scene.device.get(), 1, &spare);  // set, never enabled

    scene.device->world[14] = -200.0f;  // wholly outside: the directions are refreshed all the same
    for (int draw = 0; draw < 2; ++draw) EXPECT_FALSE(ZuDeviceDraw(scene.device.get()));
    const ZuVector3 d0 = scene.device->lights[0].light.direction;
    EXPECT_EQ(d0.x, 0.0f);
    EXPECT_EQ(d0.y, -1.0f);
    EXPECT_EQ(d0.z, 0.0f);
    EXPECT_EQ(scene.device->lights[1].light.direction.z, 1.0f);

    ZuDeviceSetRenderState(scene.device.get(), ZuRsLighting, 0);
    scene.device->lights[0].light.direction = {5, 6, 7};
    ZuDeviceDraw(scene.device.get());
    EXPECT_EQ(scene.device->lights[0].light.direction.x, 5.0f);
    EXPECT_EQ(scene.device->lights[0].light.direction.y, 6.0f);
}

TEST(CullFrustum, SphereGrowsWithTheWorldScale) {
    // The pyramid (radius about 10) centred 12 units outside the right plane: unscaled it is outside; scaled
    // by 3 its base reaches into the view.
    ZuOffscreenDevice device;
    ZuUseDemoCamera(device.get());
    ZuMatrixIdentity(&device->view);
    device->cameraPosition = {0, 0, 0};
    ZuTestStream stream(0x112);
    ZuAddDemoPyramid(&stream);
    stream.bind(device.get());
    device->world[12] = 46.8f;
    device->world[14] = 60.0f;

    cullBackFaces(device.get());
    EXPECT_FALSE(cullFrustum(device.get()));

    device->world[0] = device->world[5] = device->world[10] = 3.0f;
    cullBackFaces(device.get());
    EXPECT_TRUE(cullFrustum(device.get()));
    int visible = 0;
    for (bool bit : device->triangleVisible) visible += bit;
    EXPECT_GT(visible, 0);
}
