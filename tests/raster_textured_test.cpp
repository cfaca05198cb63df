// Textured rasterizer: texel fetch, colour modulation, depth test and write, texture slots, span clips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "support/offscreen_device.h"
#include "support/raster_fixture.h"

namespace {

// As a texture coordinate NaN selects index 0 and positive infinity the last index, while as a
// depth either one fails the test, so both tables below need them.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// With the default 1/w of 1, uOverW and vOverW are u and v themselves. The default z of 0.5 gives
// depth 65535 · 0.5 + 0.5 = 32768.
ZuTexturedSpanEnd end(int32_t x, uint32_t color, float z = 0.5f, float uOverW = 0.0f, float vOverW = 0.0f,
                      float oneOverW = 1.0f) {
    return ZuTexturedSpanEnd{x, color, z, uOverW, vOverW, oneOverW};
}

// The ends arrive by value, so the fill gets pointers to copies that live only for this call, and
// one case can be passed twice.
void span(ZuOffscreenDevice& device, int32_t y, ZuTexturedSpanEnd first, ZuTexturedSpanEnd second) {
    fillTexturedSpan(device.get(), y, &first, &second);
}

void fill(ZuOffscreenDevice& device, ZuScreenVertex a, ZuScreenVertex b, ZuScreenVertex c) {
    fillTexturedTriangle(device.get(), &a, &b, &c);
}

// A white texel nearly preserves the vertex colour: a channel of 255 comes out as 254, because
// modulation divides by 256 and not by 255.
uint32_t white(int32_t, int32_t) { return zuRgb(255, 255, 255); }

}  // namespace

// The expected index is trunc(trunc(256 · t) − 0.5), clamped to 0..255. For t = 0.5 that is 128,
// then 127.5, then 127; for t = 1/256 it is 1, then 0.5, then 0. Columns 0 and 1 of the coordinate
// grid therefore share index 0, and only t = 1 or more reaches 255.
TEST(FetchTexel, ColumnsAndRowsFromCoordinates) {
    ZuTestTexture wide(256, 2, [](int32_t col, int32_t row) { return zuRgb(uint32_t(col), uint32_t(row), 0); });
    ZuTestTexture tall(2, 256, [](int32_t col, int32_t row) { return zuRgb(uint32_t(col), uint32_t(row), 9); });
    const float belowOne = std::nextafter(1.0f, 0.0f);
    struct Case {
        float t;
        uint32_t index;
    } cases[] = {
        {0.0f, 0},        {1.0f / 256, 0},   {2.0f / 256, 1},  {0.5f, 127},  {belowOne, 254}, {1.0f, 255},
        // Outside the texture the index clamps to the edge.
        {257.0f / 256, 255}, {2.0f, 255},  {-0.001f, 0},    {-1.0f, 0},   {kNaN, 0},       {kInf, 255},
        {-kInf, 0},       {1e20f, 255},      {-1e20f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fetchTexel(wide.get(), c.t, 0.0f), zuRgb(c.index, 0, 0)) << "u " << c.t;
        // With two columns, u = 1 gives 2, then 1.5, then column 1, hence the red of 1. The blue
        // of 9 tells this texture's texels from those of the wide one.
        EXPECT_EQ(fetchTexel(tall.get(), 1.0f, c.t), zuRgb(1, c.index, 9)) << "v " << c.t;
    }
}

TEST(FetchTexel, ThirtyTwoBitTexelsAreFourBytesApart) {
    ZuTestTexture texture(4, 2, [](int32_t col, int32_t row) { return zuRgb(uint32_t(col), uint32_t(row), 5); },
                          32);
    // u 0.75 over 4 columns gives 3, then 2.5, then column 2, and v 1 over 2 rows gives row 1.
    // Reading a nonzero row checks the row stride as well as the texel stride.
    EXPECT_EQ(fetchTexel(texture.get(), 0.75f, 1.0f), zuRgb(2, 1, 5));
    EXPECT_EQ(fetchTexel(texture.get(), 1.0f, 0.0f), zuRgb(3, 0, 5));
}

// Each channel is trunc(colour · texel / 256 + 0.5), so halves round up: 1 · 128 / 256 is 0.5 and
// becomes 1, 3 · 128 / 256 is 1.5 and becomes 2, and 200 · 100 / 256 is 78.125 and becomes 78.
TEST(TexturedSpan, ModulationByTheVertexColour) {
    struct Case {
        uint32_t color, texel, expected;
    } cases[] = {
        {zuRgb(255, 255, 255), zuRgb(255, 255, 255), zuRgb(254, 254, 254)},
        {0, zuRgb(255, 255, 255), 0},
        {zuRgb(255, 255, 255), 0, 0},
        {zuRgb(128, 1, 200), zuRgb(255, 255, 100), zuRgb(128, 1, 78)},
        {zuRgb(1, 2, 3), zuRgb(128, 128, 128), zuRgb(1, 1, 2)},
    };
    for (const Case& c : cases) {
        ZuOffscreenDevice device;
        ZuTestTexture texture(1, 1, [&](int32_t, int32_t) { return c.texel; });
        device->textures[0] = texture.get();
        // Both ends on the same column make a span of one pixel, since the right end is drawn too;
        // there is no distance to divide the steps by.
        span(device, 3, end(4, c.color), end(4, c.color));
        EXPECT_EQ(device.pixel(4, 3), c.expected) << std::hex << c.color << " on " << c.texel;
        EXPECT_EQ(device.depth(4, 3), 32768);
    }
}

TEST(TexturedSpan, ModulationOfEveryChannelPair) {
    // A span of 256 pixels ramps the colour exactly 0..255; each row has its own one-texel texture.
    for (uint32_t t = 0; t < 256; ++t) {
        ZuOffscreenDevice device;
        ZuTestTexture texture(1, 1, [&](int32_t, int32_t) { return zuRgb(t, t, t); });
        device->textures[0] = texture.get();
        span(device, 0, end(0, zuRgb(0, 0, 0)), end(255, zuRgb(255, 255, 255)));
        for (uint32_t c = 0; c < 256; ++c) {
            // The reference is computed in double, apart from the code under test. The largest
            // result is 254, from 255 · 255, so the mask never changes a value here.
            const uint32_t m = uint32_t(std::trunc(double(c) * (1.0 / 256) * double(t) + 0.5)) & 0xFF;
            ASSERT_EQ(device.pixel(int(c), 0), zuRgb(m, m, m)) << "colour " << c << " texel " << t;
        }
    }
}

// D is 65535 · z + 0.5 truncated, and its low 32 bits are compared unsigned with the stored depth;
// a pixel passes when D is less or equal. The comparison comes before narrowing to 16 bits: D
// 65536 would otherwise become 0 and pass. For z = 65538 the product is 2^32 + 65534, whose low 32
// bits are 65534, so it passes. For z = −2e-5 the sum is about −0.81 and truncates to 0.
TEST(TexturedSpan, DepthValueAndPassRule) {
    const float belowMinus = -3e-5f;  // 65535·z + 0.5 truncates to −1: low 32 bits 0xFFFFFFFF
    struct Case {
        const char* name;
        uint16_t stored;
        float z;
        bool passes;
        uint16_t depthAfter;
    } cases[] = {
        {"z 1 gives D 65535 and passes the cleared buffer", 65535, 1.0f, true, 65535},
        {"D 65536 fails", 65535, 1.0000077f, false, 65535},
        {"z 0.5", 65535, 0.5f, true, 32768},
        {"z 0", 65535, 0.0f, true, 0},
        {"a z a little below 0 is the nearest depth", 65535, -2e-5f, true, 0},
        {"a z below about -1.5 / 65535 fails", 65535, belowMinus, false, 65535},
        {"equal depth passes and overwrites", 32768, 0.5f, true, 32768},
        {"farther fails", 32767, 0.5f, false, 32767},
        {"only the low 32 bits of D count", 65535, 65538.0f, true, 65534},
        {"NaN fails", 65535, kNaN, false, 65535},
        {"infinity fails", 65535, kInf, false, 65535},
        {"minus infinity fails", 65535, -kInf, false, 65535},
        {"beyond 64 bits fails", 65535, 1e30f, false, 65535},
        {"below 64 bits fails", 65535, -1e30f, false, 65535},
    };
    ZuTestTexture whiteTexture(1, 1, white);
    for (const Case& c : cases) {
        ZuOffscreenDevice device;
        device->textures[0] = whiteTexture.get();
        // The depth buffer is addressed as row · 640 + column, here row 2, column 9. It must be
        // set before the span, which reads it for the test.
        device->depth16[2 * 640 + 9] = c.stored;
        span(device, 2, end(9, 0xFFFFFF, c.z), end(9, 0xFFFFFF, c.z));
        EXPECT_EQ(device.pixel(9, 2), c.passes ? zuRgb(254, 254, 254) : 0) << c.name;
        EXPECT_EQ(device.depth(9, 2), c.depthAfter) << c.name;
    }
}

TEST(TexturedSpan, FailedPixelsKeepColourAndDepthWhileTheRampMovesOn) {
    ZuOffscreenDevice device;
    ZuTestTexture whiteTexture(1, 1, white);
    device->textures[0] = whiteTexture.get();
    // A stored depth of 0 hides the two pixels, because z 0.25 gives D 16384.
    device->depth16[5 * 640 + 1] = 0;
    device->depth16[5 * 640 + 2] = 0;
    span(device, 5, end(0, zuRgb(0, 255, 0), 0.25f), end(4, zuRgb(200, 255, 0), 0.25f));
    // Red rises by 50 a pixel, so x = 3 has 150, which modulates to 149. Had the ramp stood still
    // on the two failed pixels, it would show 50 there.
    const uint32_t expected[5] = {zuRgb(0, 254, 0), 0, 0, zuRgb(149, 254, 0), zuRgb(199, 254, 0)};
    const uint16_t depths[5] = {16384, 0, 0, 16384, 16384};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(device.pixel(x, 5), expected[x]) << "x " << x;
        EXPECT_EQ(device.depth(x, 5), depths[x]) << "x " << x;
    }
}

TEST(TexturedSpan, LeftClipAdvancesTheSpanWhereGouraudSqueezesIt) {
    // Red ramps 0..200 over x = -10..10; u runs 0..1 over a 20-texel row whose green is 10 × column.
    ZuTestTexture ramp(20, 1, [](int32_t col, int32_t) { return zuRgb(255, uint32_t(col) * 10, 255); });
    ZuOffscreenDevice textured;
    textured->textures[0] = ramp.get();
    // Red rises by 10 and u by 0.05 a pixel. The ten columns left of the buffer are skipped but
    // still counted, so x = 0 starts at red 100 and u 0.5.
    span(textured, 0, end(-10, zuRgb(0, 255, 255), 0.5f, 0.0f), end(10, zuRgb(200, 255, 255), 0.5f, 1.0f));
    EXPECT_EQ(textured.pixel(0, 0), zuRgb(100, 90, 254));  // red 100, u 0.5 → column 9
    EXPECT_EQ(textured.pixel(5, 0) & 0xFF, 149u);          // red 150
    EXPECT_EQ(textured.pixel(10, 0) & 0xFF, 199u);         // red 200
    // The right end at x = 10 is the last column drawn.
    EXPECT_EQ(textured.pixel(11, 0), 0u);

    ZuOffscreenDevice gouraud;
    const ZuSpanEnd first{-10, zuRgb(0, 255, 255)}, second{10, zuRgb(200, 255, 255)};
    fillGouraudSpan(gouraud.get(), 0, &first, &second);
    // The Gouraud span starts its ramp afresh at the clipped edge, so x = 0 shows the left end's
    // red of 0 instead of 100. With no texture to modulate, the right end keeps its full 200.
    EXPECT_EQ(gouraud.pixel(0, 0) & 0xFF, 0u);
    EXPECT_EQ(gouraud.pixel(10, 0) & 0xFF, 200u);
}

TEST(TexturedSpan, CoordinatesAreInterpolatedWithPerspective) {
    // u/w 0 → 0.25 and 1/w 1 → 0.25: u runs 0 → 1 but reaches only 0.2 halfway (affine would give 0.5).
    ZuTestTexture ramp(10, 1, [](int32_t col, int32_t) { return zuRgb(uint32_t(col) * 20, 255, 255); });
    ZuOffscreenDevice device;
    device->textures[0] = ramp.get();
    // Halfway, u/w is 0.125 and 1/w is 0.625, and their quotient is 0.2. Over 10 columns that
    // gives 2, then 1.5, then column 1; affine interpolation would land on column 4.
    span(device, 0, end(0, 0xFFFFFF, 0.5f, 0.0f, 0.0f, 1.0f), end(4, 0xFFFFFF, 0.5f, 0.25f, 0.0f, 0.25f));
    EXPECT_EQ(device.pixel(2, 0) & 0xFF, 20u);   // column 1: red 20
    EXPECT_EQ(device.pixel(4, 0) & 0xFF, 179u);  // u 1: column 9, red 180
}

TEST(TexturedTriangle, CoversExactlyTheGouraudPixels) {
    ZuTestTexture whiteTexture(1, 1, white);
    // In order: a plain right triangle, three points on one diagonal, one crossing the top and
    // left borders, one crossing the right and bottom borders of the 640 by 480 buffer, and one
    // with its vertices all on a single row.
    const ZuScreenVertex cases[][3] = {
        {zuVertex(0, 0), zuVertex(4, 0), zuVertex(0, 4)},
        {zuVertex(0, 0), zuVertex(5, 5), zuVertex(10, 10)},
        {zuVertex(30, -7), zuVertex(-20, 60), zuVertex(90, 41)},
        {zuVertex(600, 400), zuVertex(700, 470), zuVertex(610, 520)},
        {zuVertex(100, 10), zuVertex(50, 10), zuVertex(75, 10)},
    };
    for (const auto& t : cases) {
        ZuOffscreenDevice textured, gouraud;
        textured->textures[0] = whiteTexture.get();
        fill(textured, t[0], t[1], t[2]);
        fillGouraudTriangle(gouraud.get(), &t[0], &t[1], &t[2]);
        EXPECT_EQ(zuCoverage(textured, 0, 0, 640, 480), zuCoverage(gouraud, 0, 0, 640, 480))
            << t[0].x << "," << t[0].y << " " << t[1].x << "," << t[1].y << " " << t[2].x << "," << t[2].y;
    }
}

TEST(TexturedTriangle, OneRowDrawsNothingAndWritesNoDepth) {
    ZuTestTexture whiteTexture(1, 1, white);
    ZuOffscreenDevice device;
    device->textures[0] = whiteTexture.get();
    // A z of 0.1 would pass against the cleared depth of 65535, so a pixel drawn here could not be
    // hidden by the depth test.
    fill(device, zuVertex(0, 3, 0xFFFFFF, 0.1f), zuVertex(5, 3, 0xFFFFFF, 0.1f), zuVertex(9, 3, 0xFFFFFF, 0.1f));
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(device.pixel(x, 3), 0u);
        EXPECT_EQ(device.depth(x, 3), 65535);
    }
}

TEST(TexturedTriangle, EqualDepthReplacesAndFartherIsHidden) {
    ZuTestTexture whiteTexture(1, 1, white);
    ZuOffscreenDevice device;
    device->textures[0] = whiteTexture.get();
    auto draw = [&](uint32_t color, float z) {
        fill(device, zuVertex(10, 10, color, z), zuVertex(60, 12, color, z), zuVertex(20, 50, color, z));
    };
    draw(zuRgb(255, 0, 0), 0.25f);
    EXPECT_EQ(device.pixel(20, 20), zuRgb(254, 0, 0));
    draw(zuRgb(0, 255, 0), 0.25f);
    EXPECT_EQ(device.pixel(20, 20), zuRgb(0, 254, 0));
    EXPECT_EQ(device.depth(20, 20), 16384);
    // This is a copy of the whole colour buffer, so the last draw is checked at each pixel and not
    // only at the one sampled above. Its z of 0.26 gives D 17039, behind the stored 16384.
    const std::vector<uint8_t> before = device.color;
    draw(zuRgb(0, 0, 255), 0.26f);
    EXPECT_EQ(device.color, before);
}

TEST(TexturedTriangle, NoTextureWritesDepthOnlyAndHidesWhatComesBehind) {
    ZuOffscreenDevice device;
    fill(device, zuVertex(0, 0, 0xFFFFFF, 0.3f), zuVertex(100, 0, 0xFFFFFF, 0.3f), zuVertex(0, 100, 0xFFFFFF, 0.3f));
    EXPECT_EQ(device.color, std::vector<uint8_t>(640 * 480 * 3, 0));
    // 65535 · 0.3 + 0.5 is just over 19661 for the float nearest 0.3. Pixel (99, 99) lies beyond
    // the slanted edge, where x + y is about 100, and keeps the cleared depth.
    EXPECT_EQ(device.depth(10, 10), 19661);
    EXPECT_EQ(device.depth(99, 99), 65535);

    ZuTestTexture whiteTexture(1, 1, white);
    device->textures[0] = whiteTexture.get();
    // This triangle is farther and larger: (10, 10) lies behind the depth laid down without a
    // texture and stays black, while (150, 10) is outside the first triangle and shows.
    fill(device, zuVertex(0, 0, 0xFFFFFF, 0.6f), zuVertex(200, 0, 0xFFFFFF, 0.6f), zuVertex(0, 200, 0xFFFFFF, 0.6f));
    EXPECT_EQ(device.pixel(10, 10), 0u);
    EXPECT_EQ(device.pixel(150, 10), zuRgb(254, 254, 254));
}

TEST(TexturedTriangle, TheLastBoundSlotDecides) {
    std::vector<ZuTestTexture*> textures;
    for (uint32_t s = 0; s < 8; ++s) {
        // Green encodes the slot number in steps of 32, so the pixel tells which texture was used.
        // Slot 5 has 160, which modulates to 159.
        textures.push_back(new ZuTestTexture(1, 1, [s](int32_t, int32_t) { return zuRgb(255, 32 * s, 0); }));
    }
    struct Case {
        std::vector<int> slots;
        uint32_t green;  // the colour the pixel shows, or 0 for none
    } cases[] = {{{0, 1}, 32}, {{5}, 159}, {{0, 3, 7}, 223}, {{2, 6}, 191}, {{}, 0}};
    for (const Case& c : cases) {
        ZuOffscreenDevice device;
        for (int s : c.slots) device->textures[s] = textures[size_t(s)]->get();
        fill(device, zuVertex(0, 0), zuVertex(8, 0), zuVertex(0, 8));
        EXPECT_EQ(device.pixel(2, 2), c.slots.empty() ? 0u : zuRgb(254, c.green, 0)) << c.slots.size();
    }
    // The textures outlive the devices that point to them. The loop above uses EXPECT, which
    // carries on after a failure; an ASSERT would return before these deletes.
    for (ZuTestTexture* t : textures) delete t;
}

TEST(TexturedTriangle, ThirtyTwoBitDepthBufferStoresTheWholeValue) {
    ZuOffscreenDevice device;
    ZuTestTexture whiteTexture(1, 1, white);
    device->textures[0] = whiteTexture.get();
    device->depthIs32 = 1;
    // Depth scales by this maximum instead of 65535, so z 0.5 stores 500000, a value that 16 bits
    // could not hold.
    device->depthMax = 1000000;
    device->depth32 = new uint32_t[640 * 480];  // freed by the device
    // The new array is uninitialised, so it needs the farthest value before the first draw for
    // that draw to pass.
    for (int i = 0; i < 640 * 480; ++i) device->depth32[i] = 0xFFFFFFFFu;
    auto draw = [&](uint32_t color, float z) {
        fill(device, zuVertex(0, 0, color, z), zuVertex(40, 0, color, z), zuVertex(0, 40, color, z));
    };
    draw(zuRgb(255, 0, 0), 0.5f);
    EXPECT_EQ(device->depth32[5 * 640 + 5], 500000u);
    draw(zuRgb(0, 255, 0), 0.75f);
    EXPECT_EQ(device.pixel(5, 5), zuRgb(254, 0, 0));
    // Equal depth passes here as well, so blue replaces red, whereas green at D 750000 was hidden.
    draw(zuRgb(0, 0, 255), 0.5f);
    EXPECT_EQ(device.pixel(5, 5), zuRgb(0, 0, 254));
    EXPECT_EQ(device.depth(5, 5), 65535);  // the 16-bit buffer is not touched
}
