// Render states, viewport and projection window, lights, vertex formats and the stream binding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "device/device.h"
#include "support/offscreen_device.h"

// Exercises the device's state functions without drawing anything: each test sets something
// through a ZuDevice call, then reads it back through a getter or straight from the device's
// fields. A plain ZuDevice shows the values construction leaves, while ZuOffscreenDevice shows
// those after initialisation. The vertex tests set the format, bind a buffer and only then count
// or walk, because both the vertex count and the component offsets follow from the format. Floats
// are compared exactly, since the inputs are chosen to give predictable results.
TEST(RenderState, DefaultsAfterConstructionAndInitialisation) {
    ZuDevice constructed;
    EXPECT_EQ(constructed.stateBits, 0x32u);
    EXPECT_EQ(constructed.stateValue, 0u);
    ZuOffscreenDevice initialised;
    EXPECT_EQ(initialised->stateBits, 0x5Au);
}

// Values wider than their field are cut to its low bits. Fill mode 6 (binary 110) is stored as 2,
// specular 5 as 1 and a diffuse source of 0xFF as 3, while the ambient colour keeps all 32 bits.
// Each case starts from a new device, so one case cannot hide what another changed.
TEST(RenderState, SetMasksAndGetReturnsTheField) {
    struct Case {
        uint32_t state, value, stored;
    } cases[] = {
        {ZuRsFillMode, 6, 2},         {ZuRsSpecular, 5, 1},        {ZuRsLighting, 0, 0},
        {ZuRsTexturedDepth, 0, 0},    {ZuRsProjectionWindow, 7, 1}, {ZuRsSpareFlag, 1, 1},
        {ZuRsDiffuseSource, 0xFF, 3}, {ZuRsSpecularSource, 2, 2},  {ZuRsAmbientSource, 1, 1},
        {ZuRsEmissiveSource, 3, 3},   {ZuRsAmbient, 0xAB80FF40, 0xAB80FF40},
    };
    for (const Case& c : cases) {
        ZuDevice device;
        const uint32_t bitsBefore = device.stateBits;
        EXPECT_TRUE(ZuDeviceSetRenderState(&device, c.state, c.value)) << c.state;
        // A value that no case stores, so a getter that reports success without writing its result
        // fails the comparison.
        uint32_t out = 12345;
        EXPECT_TRUE(ZuDeviceGetRenderState(&device, c.state, &out));
        EXPECT_EQ(out, c.stored) << "state " << c.state;
        // Every other field keeps its value.
        for (uint32_t other : {0u, 2u, 22u, 129u, 130u, 136u, 138u, 139u, 140u, 141u}) {
            if (other == c.state) continue;
            // An untouched device supplies the expected values, so this check needs no copy of the
            // defaults and holds when they change.
            ZuDevice fresh;
            uint32_t expected, actual;
            ZuDeviceGetRenderState(&fresh, other, &expected);
            ZuDeviceGetRenderState(&device, other, &actual);
            EXPECT_EQ(actual, expected) << "state " << other << " after setting " << c.state;
        }
        // The ambient colour takes a full 32-bit value and is kept apart from the packed fields,
        // so setting it must leave stateBits alone.
        if (c.state == ZuRsAmbient) {
            EXPECT_EQ(device.stateBits, bitsBefore);
        }
    }
}

TEST(RenderState, UnknownIdentifiersChangeNothing) {
    // Mostly neighbours of identifiers that do exist (1 lies between 0 and 2, 23 follows 22, 142
    // follows 141), where a range check that is off by one would show.
    for (uint32_t state : {1u, 23u, 128u, 131u, 142u, 0xFFFFFFFFu}) {
        ZuDevice device;
        // With every bit set in the value, a write that reached any part of the state would be
        // visible in the two comparisons below.
        EXPECT_FALSE(ZuDeviceSetRenderState(&device, state, 0xFFFFFFFF));
        EXPECT_EQ(device.stateBits, 0x32u);
        EXPECT_EQ(device.stateValue, 0u);
        uint32_t out = 77;
        EXPECT_FALSE(ZuDeviceGetRenderState(&device, state, &out));
        EXPECT_EQ(out, 77u);
    }
}

TEST(RenderState, AmbientBytesAreRedGreenBlue) {
    ZuDevice device;
    // Shifts bind tighter than the bitwise or, so this packs 64 into bits 0-7, 128 into bits 8-15
    // and 255 into bits 16-23. Three different values make swapped channels fail.
    ZuDeviceSetRenderState(&device, ZuRsAmbient, 64u | 128u << 8 | 255u << 16);
    uint32_t packed;
    ZuDeviceGetRenderState(&device, ZuRsAmbient, &packed);
    EXPECT_EQ(packed & 0xFF, 64u);
    EXPECT_EQ((packed >> 8) & 0xFF, 128u);
    EXPECT_EQ((packed >> 16) & 0xFF, 255u);
}

namespace {

// The transform works in place, so the point is built in a local and returned, which lets callers
// pass plain coordinates.
ZuVector3 mapPoint(const ZuMatrix& m, float x, float y, float z) {
    ZuVector3 v{x, y, z};
    ZuVector3TransformPoint(&m, &v);
    return v;
}

}  // namespace

// The y axis flips on the way to pixels: y = 1 is the top row edge (0) and y = -1 the bottom
// (480). In x, -1 to 1 becomes 0 to 640, a scale of 320 and an offset of 320.
TEST(Viewport, DefaultMapsTheCornersToThePixelRectangle) {
    ZuOffscreenDevice device;
    ZuVector3 topLeft = mapPoint(device->viewportMatrix, -1, 1, 0);
    EXPECT_EQ(topLeft.x, 0.0f);
    EXPECT_EQ(topLeft.y, 0.0f);
    EXPECT_EQ(topLeft.z, 0.0f);
    ZuVector3 bottomRight = mapPoint(device->viewportMatrix, 1, -1, 1);
    EXPECT_EQ(bottomRight.x, 640.0f);
    EXPECT_EQ(bottomRight.y, 480.0f);
    EXPECT_EQ(bottomRight.z, 1.0f);
}

TEST(Viewport, OddSizesDropTheHalfPixelAndUnsignedOriginsStayPositive) {
    ZuDevice device;
    ZuViewport odd{0, 0, 641, 481, 0.25f, 0.75f};
    ZuDeviceSetViewport(&device, &odd);
    // Half of 641 is taken in whole numbers, giving 320 and not 320.5; 481 likewise gives 240,
    // negated because y flips. The depth scale is 0.75 - 0.25 = 0.5, with the near value 0.25 as
    // offset.
    EXPECT_EQ(device.viewportMatrix[0], 320.0f);
    EXPECT_EQ(device.viewportMatrix[5], -240.0f);
    EXPECT_EQ(device.viewportMatrix[10], 0.5f);
    EXPECT_EQ(device.viewportMatrix[14], 0.25f);
    // This origin has the top bit set: read as a signed number it would be -2147483648 and place
    // the viewport far to the left.
    ZuViewport far{0x80000000u, 0, 640, 480, 0.0f, 1.0f};
    ZuDeviceSetViewport(&device, &far);
    // Floats near 2^31 are 256 apart, so in single precision the sum rounds to 2147483904. The
    // expected value is written as the same sum to get the same rounding.
    EXPECT_EQ(device.viewportMatrix[12], 2147483648.0f + 320.0f);
}

TEST(ProjectionWindow, DefaultIsIdentityAndASubRectangleIsStretched) {
    ZuOffscreenDevice device;
    ZuMatrix identity;
    ZuMatrixIdentity(&identity);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(device->projectionWindowMatrix[i], identity[i]) << i;

    // With this window the point (0.5, 0.5) lands on the corner (1, 1) of the full range, while
    // the depth range 0 to 1 leaves z at 0.5.
    ZuProjectionWindow half{-0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    ZuDeviceSetProjectionWindow(device.get(), &half);
    ZuVector3 v = mapPoint(device->projectionWindowMatrix, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 0.5f);
}

TEST(Lights, TableOrderEnablingAndResetting) {
    ZuDevice device;
    ZuLight light;
    // Set out of order and with a negative index, to show that the table iterates by signed index
    // and not by order of insertion.
    for (int32_t index : {5, -2, 1}) ZuDeviceSetLight(&device, index, &light);
    std::vector<int32_t> order;
    for (const auto& entry : device.lights) order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<int32_t>{-2, 1, 5}));
    EXPECT_FALSE(device.lights.at(5).enabled);

    // Enabling an index that was never set fails and must not add an entry, hence the size check
    // that follows.
    EXPECT_FALSE(ZuDeviceEnableLight(&device, 3));
    EXPECT_EQ(device.lights.size(), 3u);
    EXPECT_TRUE(ZuDeviceEnableLight(&device, 1));

    light.direction = ZuVector3{0.0f, 0.0f, 1.0f};
    light.diffuse.r = 0.5f;
    // Setting a light again replaces its values but keeps its enabled flag. A light set for the
    // first time starts disabled, as index 5 showed above.
    ZuDeviceSetLight(&device, 1, &light);
    const ZuLightEntry& entry = device.lights.at(1);
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.light.diffuse.r, 0.5f);
    EXPECT_EQ(entry.directionAsSet.z, 1.0f);
}

TEST(Lights, InitialisationSetsLightZeroAndTheWhiteMaterial) {
    ZuOffscreenDevice device;
    ASSERT_EQ(device->lights.size(), 1u);
    const ZuLightEntry& entry = device->lights.at(0);
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.light.direction.y, 1.0f);
    EXPECT_EQ(entry.light.ambient.r, 1.0f);
    EXPECT_EQ(entry.light.specular.r, 0.0f);
    EXPECT_EQ(device->material.specular.g, 1.0f);
    EXPECT_EQ(device->material.emissive.b, 0.0f);
    EXPECT_EQ(device->material.power, 1.0f);
    // Construction alone leaves a different material: black diffuse with alpha 1 and power 0,
    // where initialisation sets power 1.
    ZuDevice constructed;
    EXPECT_EQ(constructed.material.diffuse.r, 0.0f);
    EXPECT_EQ(constructed.material.diffuse.a, 1.0f);
    EXPECT_EQ(constructed.material.power, 0.0f);
}

// Strides are not always the sum of the components. Format 0 still has 8 bytes, and 0x002 has 12 +
// 8 = 20 without a texture flag. 0x152 holds 12 + 12 + 4 + 8 = 36 bytes of components yet has a
// stride of 32, because a colour beside a normal is not counted.
TEST(VertexFormat, StridesAndComponentSizes) {
    struct Case {
        uint32_t format, stride;
    } strides[] = {{0x112, 32}, {0x102, 20}, {0x142, 24}, {0x002, 20}, {0x152, 32}, {0x000, 8}, {0x104, 24}};
    for (const Case& c : strides) EXPECT_EQ(ZuVertexStride(c.format), c.stride) << std::hex << c.format;
    struct Size {
        uint32_t flag, size;
    } sizes[] = {{0x010, 12}, {0x100, 0}, {0x002, 12}, {0x004, 16}, {0x008, 8}, {0x00E, 20}, {0x006, 4},
                 {0x040, 4},  {0x800, 0}, {0x020, 0}};
    for (const Size& s : sizes) EXPECT_EQ(ZuVertexComponentSize(s.flag), s.size) << std::hex << s.flag;
}

TEST(VertexFormat, NamedFormatsMatchTheirRecordsAndColoursPackRedFirst) {
    EXPECT_EQ(ZuVertexStride(ZuFormatPositionDiffuse), sizeof(ZuVertexPositionDiffuse));
    EXPECT_EQ(ZuVertexStride(ZuFormatPositionNormal), sizeof(ZuVertexPositionNormal));
    EXPECT_EQ(ZuVertexStride(ZuFormatPositionNormalTex1), sizeof(ZuVertexPositionNormalTex1));
    EXPECT_EQ(ZuFormatPositionNormalTex1, 0x112u);
    // The walk finds each component where its record keeps it.
    struct Case {
        uint32_t format, flag;
        size_t offset;
    } cases[] = {{ZuFormatPositionDiffuse, ZuFormatDiffuse, offsetof(ZuVertexPositionDiffuse, diffuse)},
                 {ZuFormatPositionNormal, ZuFormatNormal, offsetof(ZuVertexPositionNormal, nx)},
                 {ZuFormatPositionNormalTex1, ZuFormatNormal, offsetof(ZuVertexPositionNormalTex1, nx)},
                 {ZuFormatPositionNormalTex1, ZuFormatTex1, offsetof(ZuVertexPositionNormalTex1, u)}};
    for (const Case& c : cases) {
        ZuVertexPositionNormalTex1 vertices[3] = {};
        ZuVertexBuffer buffer{sizeof vertices, reinterpret_cast<uint8_t*>(vertices), {0, 0, 0}, 0.0f};
        ZuDevice device;
        ZuDeviceSetVertexFormat(&device, c.format);
        ZuDeviceSetStreamSource(&device, &buffer);
        uint32_t lastBit;
        // Starts the walk and sets lastBit, which carries its position between calls; it must come
        // before the first component is asked for.
        ZuDeviceWalkBegin(&device, &lastBit);
        EXPECT_EQ(size_t(ZuDeviceWalkComponent(&device, &lastBit, c.flag) - buffer.data), c.offset)
            << std::hex << c.format << " " << c.flag;
    }
    static_assert(ZuPackColor(0x12, 0x34, 0x56) == 0x563412u, "red in the low byte, blue in bits 16-23");
}

namespace {

// Eight floats make one 32-byte vertex of format 0x112: the position, a normal of (0, 0, -1) and a
// zero texture pair.
std::vector<float> positions(std::initializer_list<ZuVector3> points) {
    std::vector<float> data;
    for (const ZuVector3& p : points) {
        float vertex[8] = {p.x, p.y, p.z, 0, 0, -1, 0, 0};
        data.insert(data.end(), vertex, vertex + 8);
    }
    return data;
}

}  // namespace

TEST(VertexStream, BindingCountsAndMeasures) {
    // 770 bytes hold 24 whole vertices of 32 bytes with 2 left over, which are ignored; 768 bytes
    // fit exactly and give 24 too.
    std::vector<uint8_t> bytes(770);
    ZuVertexBuffer buffer{770, bytes.data(), {0, 0, 0}, 0.0f};
    ZuDevice device;
    ZuDeviceSetVertexFormat(&device, 0x112);
    EXPECT_TRUE(ZuDeviceSetStreamSource(&device, &buffer));
    EXPECT_EQ(device.vertexCount, 24u);
    EXPECT_EQ(device.streamData, bytes.data());
    buffer.byteSize = 768;
    ZuDeviceSetStreamSource(&device, &buffer);
    EXPECT_EQ(device.vertexCount, 24u);
    buffer.byteSize = 0;
    ZuDeviceSetStreamSource(&device, &buffer);
    EXPECT_EQ(device.vertexCount, 0u);
    EXPECT_EQ(buffer.sphereRadius, 0.0f);

    // The points lie 3, 5 and 4 from the origin, and binding stores the largest distance in the
    // buffer as its radius. The farthest point is in the middle, so taking just the first or last
    // vertex would fail.
    std::vector<float> data = positions({{3, 0, 0}, {0, 3, 4}, {0, 0, 4}});
    ZuVertexBuffer measured{uint32_t(data.size() * 4), reinterpret_cast<uint8_t*>(data.data()), {0, 0, 0}, 0};
    ZuDeviceSetStreamSource(&device, &measured);
    EXPECT_EQ(measured.sphereRadius, 5.0f);

    // Without positions the radius stays as it was, but the pointers and count are set.
    measured.sphereRadius = 9.0f;
    // 0x112 without its position bit 0x002, so there is nothing to measure.
    ZuDeviceSetVertexFormat(&device, 0x110);
    ZuDeviceSetStreamSource(&device, &measured);
    EXPECT_EQ(measured.sphereRadius, 9.0f);
    EXPECT_EQ(device.vertexCount, 4u);  // 96 bytes of 20-byte vertices
}

TEST(VertexStream, NullBufferIsRefused) {
    ZuDevice device;
    std::vector<uint8_t> bytes(64);
    ZuVertexBuffer buffer{64, bytes.data(), {0, 0, 0}, 0.0f};
    ZuDeviceSetVertexFormat(&device, 0x112);
    ZuDeviceSetStreamSource(&device, &buffer);
    // A refused call leaves the earlier binding whole: the same buffer and its 64 / 32 = 2
    // vertices.
    EXPECT_FALSE(ZuDeviceSetStreamSource(&device, nullptr));
    EXPECT_EQ(device.streamBuffer, &buffer);
    EXPECT_EQ(device.vertexCount, 2u);
}

TEST(VertexStream, CountsNeverLetTheWalkLeaveTheBuffer) {
    // {format, byteSize, vertices}: other strides count byteSize / stride, and layouts that the stride
    // rule undercounts (a colour beside a normal, two position kinds) lose the vertex that would overrun.
    struct Case {
        uint32_t format, byteSize, count;
    } cases[] = {
        {0x112, 768, 24}, {0x102, 100, 5}, {0x142, 48, 2},  {0x002, 40, 2},
        {0x152, 64, 1},   {0x152, 68, 2},  {0x1C2, 24, 0},  {0x1C2, 28, 1},
        {0x016, 39, 0},   {0x016, 40, 1},  {0x016, 40 + 32, 2}, {0x000, 15, 1},
    };
    // For 0x152 the last vertex needs 36 bytes though the stride is 32, so two vertices need 32 +
    // 36 = 68 bytes and 64 bytes give only one. For 0x1C2 one vertex needs 12 + 4 + 4 + 8 = 28
    // bytes, so 24 give none.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.byteSize + 1);
        ZuVertexBuffer buffer{c.byteSize, bytes.data(), {0, 0, 0}, 0.0f};
        ZuDevice device;
        ZuDeviceSetVertexFormat(&device, c.format);
        ZuDeviceSetStreamSource(&device, &buffer);
        EXPECT_EQ(device.vertexCount, c.count) << std::hex << c.format << std::dec << " " << c.byteSize;
    }
    // Changing the format after binding recounts for the new layout.
    std::vector<uint8_t> bytes(64);
    ZuVertexBuffer buffer{64, bytes.data(), {0, 0, 0}, 0.0f};
    ZuDevice device;
    ZuDeviceSetVertexFormat(&device, 0x112);
    ZuDeviceSetStreamSource(&device, &buffer);
    // The buffer is not bound again, so the format setter itself must recount: 64 bytes are two
    // vertices of 0x112 but only one of 0x152.
    ZuDeviceSetVertexFormat(&device, 0x152);
    EXPECT_EQ(device.vertexCount, 1u);
}

TEST(VertexStream, TheWalkFindsEachComponent) {
    std::vector<uint8_t> bytes(64);
    ZuVertexBuffer buffer{64, bytes.data(), {0, 0, 0}, 0.0f};
    ZuDevice device;
    ZuDeviceSetVertexFormat(&device, 0x112);
    ZuDeviceSetStreamSource(&device, &buffer);
    uint32_t lastBit;
    ZuDeviceWalkBegin(&device, &lastBit);
    EXPECT_EQ(ZuDeviceWalkComponent(&device, &lastBit, ZuFormatPosition), bytes.data());
    EXPECT_EQ(ZuDeviceWalkComponent(&device, &lastBit, ZuFormatNormal), bytes.data() + 12);
    EXPECT_EQ(ZuDeviceWalkComponent(&device, &lastBit, ZuFormatTex1), bytes.data() + 24);
    // Moves on by one stride of 32 bytes. The next request skips position and normal and must
    // still add their sizes: 32 + 12 + 12 = 56.
    ZuDeviceWalkNextVertex(&device, &lastBit);
    EXPECT_EQ(device.nextVertex, bytes.data() + 32);
    EXPECT_EQ(ZuDeviceWalkComponent(&device, &lastBit, ZuFormatTex1), bytes.data() + 56);

    ZuDeviceSetVertexFormat(&device, 0x1C2);  // position, diffuse, specular, texture pair
    // Beginning again returns to the first vertex and picks up the new format. The texture pair is
    // found at 12 + 4 + 4 = 20 although the specular colour between was never asked for.
    ZuDeviceWalkBegin(&device, &lastBit);
    EXPECT_EQ(ZuDeviceWalkComponent(&device, &lastBit, ZuFormatDiffuse), bytes.data() + 12);
    EXPECT_EQ(ZuDeviceWalkComponent(&device, &lastBit, ZuFormatTex1), bytes.data() + 20);
}

TEST(VisibilitySet, ResizingClearsTheBitsItDrops) {
    ZuDevice device;
    device.triangleVisible.assign(40, true);
    // 33 is one past a multiple of 32, so where bits are packed into words the dropped ones share
    // a word with a kept one. Growing back to 40 must not bring their old values back.
    device.triangleVisible.resize(33);
    device.triangleVisible.resize(40);
    for (int i = 0; i < 33; ++i) EXPECT_TRUE(device.triangleVisible[i]);
    for (int i = 33; i < 40; ++i) EXPECT_FALSE(device.triangleVisible[i]) << i;
}
