// Back-face culling: the facing test's ties and NaN, winding, mirroring, and the visibility set it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

// Every ordered comparison with NaN is false, so a NaN shows which way the facing test falls when
// it can't decide.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Clockwise as seen from a camera on the −z side looking along +z (x right, y up).
void addClockwise(ZuTestStream* s, float x, float y) {
    s->addLit({x, y, 0.0f}, {0.0f, 0.0f, -1.0f});
    s->addLit({x, y + 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    s->addLit({x + 1.0f, y, 0.0f}, {0.0f, 0.0f, -1.0f});
}

// Holds the corners of addClockwise with the last two exchanged. The stored normal still points to
// −z, so a verdict that differs comes from vertex order and not from the normal.
void addCounterClockwise(ZuTestStream* s, float x, float y) {
    s->addLit({x, y, 0.0f}, {0.0f, 0.0f, -1.0f});
    s->addLit({x + 1.0f, y, 0.0f}, {0.0f, 0.0f, -1.0f});
    s->addLit({x, y + 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
}

std::vector<bool> verdicts(ZuDevice* device) { return device->triangleVisible; }

}  // namespace

// For the first case the cross product of p1 − p0 and p2 − p0 is (0, 0, −1), and its dot product
// with the direction to the camera (0, 0, −10) is 10: front. Swapping two vertices gives −10:
// back. Degenerate triangles and a camera in the plane give 0, and those ties count as front, as
// does NaN, so only a strictly negative result rejects a triangle.
TEST(IsFrontFacing, WindingTiesAndNaN) {
    ZuDevice device;
    struct Case {
        const char* name;
        ZuVector3 camera, p0, p1, p2;
        bool front;
    } cases[] = {
        {"clockwise to the camera", {0, 0, -10}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, true},
        {"the same with two vertices swapped", {0, 0, -10}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
        {"seen from behind", {0, 0, 10}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, false},
        {"two equal vertices", {0, 0, -10}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, true},
        {"three collinear vertices", {0, 0, -10}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, true},
        {"camera in the plane", {5, 7, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        {"camera in the plane, swapped", {5, 7, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, true},
        {"camera at a vertex", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        {"a NaN coordinate", {0, 0, -10}, {kNaN, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
        {"a NaN camera", {kNaN, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
    };
    for (const Case& c : cases) {
        device.cameraPosition = c.camera;
        EXPECT_EQ(isFrontFacing(&c.p0, &c.p1, &c.p2, &device), c.front) << c.name;
    }
}

TEST(CullBackFaces, SeedsCombinedAndWritesOneVerdictPerTriangle) {
    ZuOffscreenDevice device;
    device->cameraPosition = {0.0f, 0.0f, -10.0f};
    device->world[12] = 3.0f;  // a translation keeps every winding
    ZuTestStream stream(0x112);
    addClockwise(&stream, 0.0f, 0.0f);
    addCounterClockwise(&stream, 2.0f, 0.0f);
    addClockwise(&stream, 4.0f, 0.0f);
    stream.addLit({0, 0, 0}, {0, 0, -1});  // a trailing vertex belongs to no triangle
    stream.bind(device.get());
    // Stale and too long on purpose: the call must shrink the set to three and overwrite the
    // middle true with false.
    device->triangleVisible.assign(40, true);

    EXPECT_TRUE(cullBackFaces(device.get()));
    EXPECT_EQ(verdicts(device.get()), (std::vector<bool>{true, false, true}));
    // Culling leaves the world matrix in combined; cullFrustum later leaves world times view
    // there.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(device->combined[i], device->world[i]) << i;
    // The walk stopped after the last triangle's vertices.
    EXPECT_EQ(device->nextVertex, device->streamData + 9 * 32);
}

TEST(CullBackFaces, MirroringWorldMatrixReversesTheKeptWinding) {
    ZuOffscreenDevice device;
    device->cameraPosition = {0.0f, 0.0f, -10.0f};
    ZuTestStream stream(0x112);
    addClockwise(&stream, 0.0f, 0.0f);
    addCounterClockwise(&stream, 0.0f, 0.0f);
    stream.bind(device.get());

    cullBackFaces(device.get());
    EXPECT_EQ(verdicts(device.get()), (std::vector<bool>{true, false}));
    device->world[0] = -1.0f;  // mirror x
    // The clockwise corners (0, 0), (0, 1), (1, 0) become (0, 0), (0, 1), (−1, 0), which run
    // counter-clockwise. The stream isn't bound again: each call walks it from the first vertex.
    cullBackFaces(device.get());
    EXPECT_EQ(verdicts(device.get()), (std::vector<bool>{false, true}));
}

TEST(CullBackFaces, FormatWithoutPositionsOnlySeedsCombined) {
    ZuOffscreenDevice device;
    ZuTestStream stream(0x112);
    addCounterClockwise(&stream, 0.0f, 0.0f);
    stream.bind(device.get());
    // 0x110 is 0x112 without the position bit 0x002.
    ZuDeviceSetVertexFormat(device.get(), 0x110);
    // Processing the stream's single counter-clockwise triangle would leave just {false}, so this
    // pattern survives only if the set is neither resized nor written.
    device->triangleVisible = {true, false, true};
    device->world[13] = 5.0f;

    cullBackFaces(device.get());
    EXPECT_EQ(verdicts(device.get()), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(device->combined[13], 5.0f);
}

TEST(CullBackFaces, ResizesTheSetToTheTriangleCount) {
    ZuOffscreenDevice device;
    device->cameraPosition = {0.0f, 0.0f, -10.0f};
    ZuTestStream two(0x112);
    two.addLit({0, 0, 0}, {0, 0, -1});
    two.addLit({1, 0, 0}, {0, 0, -1});
    two.bind(device.get());
    // Two vertices make no whole triangle, so all five old verdicts must go.
    device->triangleVisible.assign(5, true);
    cullBackFaces(device.get());
    EXPECT_TRUE(device->triangleVisible.empty());

    // Growing again: the new bits are written, not left at their reset value.
    ZuTestStream four(0x112);
    // Clockwise, because a grown vector<bool> is filled with false and rejected triangles would
    // hide a missing write.
    for (int i = 0; i < 4; ++i) addClockwise(&four, float(2 * i), 0.0f);
    four.bind(device.get());
    cullBackFaces(device.get());
    EXPECT_EQ(verdicts(device.get()), (std::vector<bool>{true, true, true, true}));
}
