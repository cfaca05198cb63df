// Clipping before the divide and rounding to pixels: outcodes, the polygon left by the near plane and the
// guard band, the attributes carried to new vertices, and a conversion defined for every float.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "pipeline/draw_state.h"
#include "pipeline/vertex_packed.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

ZuClipVertex vertex(float x, float y, float w, float nearDistance, uint32_t color = 0, float u = 0,
                    float v = 0) {
    ZuClipVertex c{};
    c.x = x;
    c.y = y;
    c.z = 0.5f * w;
    c.w = w;
    c.nearDistance = nearDistance;
    c.color = color;
    c.u = u;
    c.v = v;
    return c;
}

bool sameVertex(const ZuClipVertex& a, const ZuClipVertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w && a.color == b.color && a.u == b.u && a.v == b.v;
}

// The screen vertex of v, in packed lanes or one division at a time.
ZuScreenVertex project(const ZuClipVertex& v, bool packed = true) {
    ZuScreenVertex s;
    projectClipVertex(packed, &v, &s);
    return s;
}

}  // namespace

TEST(RoundToPixel, AddsHalfTruncatesAndIsDefinedEverywhere) {
    struct Case {
        float value;
        int32_t expected;
    } cases[] = {
        {10.4f, 10},  {10.5f, 11},       {-0.7f, 0},         {-1.6f, -1},         {0.0f, 0},
        {-0.5f, 0},   {-1.5f, -1},       {2147483520.0f, 2147483520}, {3e9f, INT_MAX}, {-3e9f, INT_MIN},
        {kInf, INT_MAX}, {-kInf, INT_MIN}, {kNaN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(roundToPixel(c.value), c.expected) << c.value;
}

TEST(ClipOutcode, OneBitPerPlaneOutsideAndNonFiniteApart) {
    struct Case {
        const char* name;
        ZuClipVertex v;
        uint32_t code;
    } cases[] = {
        {"inside", vertex(100, 200, 2, 1), 0},
        {"on the near plane", vertex(100, 200, 2, 0), 0},
        {"behind the near plane", vertex(100, 200, 2, -1), 0x1},
        {"behind the eye", vertex(100, 200, -2, -12), 0x3F},  // a negative w fails the band too
        {"right of the band", vertex(16001, 0, 1, 1), 0x4},
        {"left of the band", vertex(-16001, 0, 1, 1), 0x8},
        {"below the band", vertex(0, 16001, 1, 1), 0x10},
        {"above the band", vertex(0, -16001, 1, 1), 0x20},
        {"at the band's edge", vertex(32000, -32000, 2, 1), 0},
        {"NaN", vertex(kNaN, 0, 1, 1), ZuClipNonFinite},
        {"infinite w", vertex(0, 0, kInf, 1), ZuClipNonFinite},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipOutcodePlain(&c.v), c.code) << c.name;
        EXPECT_EQ(clipOutcodePacked(&c.v), c.code) << c.name;
    }
}

TEST(ClipOutcode, PackedCodeIsThePlaneByPlaneOne) {
    // Coordinates at and beside the band's edge (g·w ± x rounding to zero or across it), signed zeros,
    // w below kMinW, a product g·w beyond float, and each of the five fields non-finite in turn.
    const float edges[] = {0.0f, -0.0f, 1e-6f, 9.9999e-7f, 1.0f, -1.0f, 16000.0f, -16000.0f, 16000.002f,
                           -16000.002f, 3e38f, -3e38f, 1e-40f, kInf, -kInf, kNaN};
    std::mt19937 random(77);
    auto pick = [&]() {
        if (random() % 3 == 0) return edges[random() % (sizeof edges / sizeof edges[0])];
        float f;
        const uint32_t bits = uint32_t(random());
        std::memcpy(&f, &bits, 4);
        return random() % 2 ? f : float(int32_t(random() % 64001) - 32000) * 0.5f;
    };
    for (int i = 0; i < 200000; ++i) {
        ZuClipVertex v{};
        v.w = pick();
        v.x = random() % 4 ? pick() : ZuGuardBand * v.w * (random() % 2 ? 1.0f : -1.0f);
        v.y = random() % 4 ? pick() : ZuGuardBand * v.w * (random() % 2 ? 1.0f : -1.0f);
        v.z = random() % 8 ? 0.5f : pick();
        v.nearDistance = pick();
        ASSERT_EQ(clipOutcodePacked(&v), clipOutcodePlain(&v)) << v.x << " " << v.y << " " << v.z << " " << v.w << " "
                                                               << v.nearDistance;
    }
}

TEST(ClipTriangle, NearPlaneKeepsTheFrontPartAndCarriesAttributes) {
    // One vertex between the eye and the near plane: a quadrilateral whose new corners lie three quarters
    // of the way from b to c and half way from a to c.
    const ZuClipVertex a = vertex(0, 0, 2, 1, 0x000000C8, 0.0f, 0.0f);
    const ZuClipVertex b = vertex(40, 0, 4, 3, 0x00000000, 1.0f, 0.0f);
    const ZuClipVertex c = vertex(0, 40, 1.5f, -1, 0x00C80064, 0.0f, 1.0f);
    ZuClipVertex out[ZuClipMaxVertices];
    ASSERT_EQ(clipTriangle(&a, &b, &c, out), 4);
    EXPECT_TRUE(sameVertex(out[0], a));
    EXPECT_TRUE(sameVertex(out[1], b));
    // b (distance 3) to c (distance −1): t = 0.75.
    EXPECT_EQ(out[2].x, 10.0f);
    EXPECT_EQ(out[2].y, 30.0f);
    EXPECT_EQ(out[2].w, 2.125f);
    EXPECT_EQ(out[2].u, 0.25f);
    EXPECT_EQ(out[2].v, 0.75f);
    EXPECT_EQ(out[2].color, 0x0096004Bu);  // 0.75 of the way from black to (100, 0, 200), rounded
    // c to a (distance 1): t = 0.5.
    EXPECT_EQ(out[3].y, 20.0f);
    EXPECT_EQ(out[3].w, 1.75f);
    EXPECT_EQ(out[3].nearDistance, 0.0f);
}

TEST(ClipTriangle, EveryVertexOfTheResultIsInsideEveryPlane) {
    struct Case {
        const char* name;
        ZuClipVertex a, b, c;
        int minimumCount;
    } cases[] = {
        // A camera-space triangle with w = view depth and the near plane at depth 10.
        {"one vertex behind the eye", vertex(0, 0, 30, 20), vertex(300, 0, 30, 20), vertex(0, -50, -5, -15), 4},
        {"two vertices behind the eye", vertex(0, 0, 30, 20), vertex(300, 0, -3, -13), vertex(0, -50, -5, -15),
         3},
        {"huge in pixels", vertex(-1e6f, 0, 1, 1), vertex(1e6f, 0, 1, 1), vertex(0, 1e6f, 1, 1), 4},
        {"behind the eye and far outside", vertex(100, 5, 10, 1), vertex(-1e7f, 5, 0.001f, -9),
         vertex(0, 1e7f, -1, -11), 3},
    };
    for (const Case& c : cases) {
        ZuClipVertex out[ZuClipMaxVertices];
        const int count = clipTriangle(&c.a, &c.b, &c.c, out);
        EXPECT_GE(count, c.minimumCount) << c.name;
        for (int i = 0; i < count; ++i) {
            EXPECT_GT(out[i].w, 0.0f) << c.name << " vertex " << i;
            EXPECT_GE(out[i].nearDistance, -1e-3f) << c.name << " vertex " << i;
            const ZuScreenVertex s = project(out[i]);
            EXPECT_LE(std::abs(s.x), 16001) << c.name << " vertex " << i;
            EXPECT_LE(std::abs(s.y), 16001) << c.name << " vertex " << i;
        }
    }
}

TEST(ClipTriangle, NothingRemainsOfATriangleWhollyOutside) {
    const ZuClipVertex a = vertex(0, 0, 5, -5), b = vertex(10, 0, 5, -5), c = vertex(0, 10, 5, -0.001f);
    ZuClipVertex out[ZuClipMaxVertices];
    EXPECT_EQ(clipTriangle(&a, &b, &c, out), 0);
}

TEST(ProjectClipVertex, DividesAsTheTransformDoes) {
    const ZuClipVertex v = vertex(641.0f, -3.0f, 2.0f, 1.0f, 0x00123456, 0.5f, 0.25f);
    const ZuScreenVertex s = project(v, false);
    EXPECT_EQ(s.x, 321);  // 320.5 rounds up
    EXPECT_EQ(s.y, -1);   // −1.5 + 0.5 = −1
    EXPECT_EQ(s.z, 0.5f);
    EXPECT_EQ(s.color, 0x00123456u);
    EXPECT_EQ(s.oneOverW, 0.5f);
    EXPECT_EQ(s.uOverW, 0.25f);
    EXPECT_EQ(s.vOverW, 0.125f);
}

TEST(ProjectClipVertex, EveryQuotientIsTheScalarDivisionsBits) {
    // The packed form's divisions by w are made in lanes; each must be the plain form's scalar quotient, for
    // ordinary values and for w of 0, a denormal, an infinity or a NaN (the transform's w divides alike).
    std::mt19937 random(77);
    std::uniform_real_distribution<float> any(-1e6f, 1e6f);
    const float specialW[] = {0.0f, -0.0f, 1e-40f, kInf, -kInf, kNaN, 3.0f, -7.5f};
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int i = 0; i < 2000; ++i) {
        ZuClipVertex v = vertex(any(random), any(random), i < 8 ? specialW[i] : any(random), 1.0f, 0xABCDEF,
                                any(random), any(random));
        v.z = any(random);
        const ZuScreenVertex s = project(v);
        ASSERT_EQ(s.x, roundToPixel(v.x / v.w)) << i;
        ASSERT_EQ(s.y, roundToPixel(v.y / v.w)) << i;
        ASSERT_TRUE(same(s.z, v.z / v.w) && same(s.oneOverW, 1.0f / v.w) && same(s.uOverW, v.u / v.w) &&
                    same(s.vOverW, v.v / v.w))
            << i;
        ASSERT_EQ(s.color, 0xABCDEFu);

        ZuMatrix m;
        for (float& e : m.m) e = any(random) * 1e-3f;
        if (i < 8) m.m[3] = m.m[7] = m.m[11] = 0.0f, m.m[15] = specialW[i];
        ZuVector3 p{any(random), any(random), any(random)};
        const float* k = m.m;
        const float w = p.x * k[3] + p.y * k[7] + p.z * k[11] + k[15];
        const ZuVector3 expected{(p.x * k[0] + p.y * k[4] + p.z * k[8] + k[12]) / w,
                                 (p.x * k[1] + p.y * k[5] + p.z * k[9] + k[13]) / w,
                                 (p.x * k[2] + p.y * k[6] + p.z * k[10] + k[14]) / w};
        ASSERT_TRUE(same(ZuVector3TransformPoint(&m, &p), w)) << i;
        ASSERT_TRUE(same(p.x, expected.x) && same(p.y, expected.y) && same(p.z, expected.z)) << i;
    }
}
