// Matrix and vector operations and the view builders: products, inverse, rotation, normalising, transform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "zindrel/matrix.h"

namespace {

ZuMatrix identity() {
    ZuMatrix m;
    ZuMatrixIdentity(&m);
    return m;
}

ZuMatrix sample() {
    ZuMatrix m;
    for (int i = 0; i < 16; ++i) m[i] = float(i * 3 % 7) - 2.5f + float(i) * 0.25f;
    return m;
}

void expectEqual(const ZuMatrix& a, const ZuMatrix& b) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], b[i]) << "element " << i;
}

uint32_t floatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// 64-bit FNV-1a over the little-endian bytes of each value.
struct Fnv {
    uint64_t hash = 1469598103934665603ull;
    void add(uint32_t v) {
        for (int i = 0; i < 4; ++i) hash = (hash ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
};

void expectNear(const ZuMatrix& a, const ZuMatrix& b, float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

}  // namespace

TEST(Matrix, IdentityOnEitherSideGivesTheOtherOperandExactly) {
    ZuMatrix i = identity(), a = sample(), d;
    expectEqual(*ZuMatrixMultiply(&d, &i, &a), a);
    expectEqual(*ZuMatrixMultiply(&d, &a, &i), a);
    ZuMatrix scratch, inPlace = a;
    ZuMatrixMultiplyInPlace(&scratch, &inPlace, &i);
    expectEqual(inPlace, a);
    expectEqual(scratch, a);
}

TEST(Matrix, TranslationRowTimesMatrixInBothProducts) {
    ZuMatrix t = identity(), b = sample(), d;
    t[12] = 2.0f;
    t[13] = -3.0f;
    t[14] = 0.5f;
    ZuMatrixMultiply(&d, &t, &b);
    ZuMatrix inPlace = t, scratch;
    ZuMatrixMultiplyInPlace(&scratch, &inPlace, &b);
    for (int c = 0; c < 4; ++c) {
        float expected = 2.0f * b[c] + -3.0f * b[4 + c] + 0.5f * b[8 + c] + 1.0f * b[12 + c];
        EXPECT_EQ(d[12 + c], expected);
        EXPECT_EQ(inPlace[12 + c], expected);
    }
}

TEST(Matrix, InverseOfRotationAndTranslation) {
    ZuMatrix r, t = identity(), m, inv, product;
    ZuMatrixRotationX(&r, 0.7f);
    t[12] = 4.0f;
    t[13] = -1.0f;
    t[14] = 24.0f;
    ZuMatrixMultiply(&m, &r, &t);
    ZuMatrixInverse(&inv, &m);
    expectNear(*ZuMatrixMultiply(&product, &inv, &m), identity(), 1e-5f);
    ZuMatrix same = m;
    ZuMatrixInverse(&same, &same);
    expectEqual(same, inv);
}

TEST(Matrix, InverseOfSingularMatrixIsNotFinite) {
    ZuMatrix zero{}, inv;
    ZuMatrixInverse(&inv, &zero);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isfinite(inv[i]));
}

TEST(Matrix, CopyUnitWSetsOnlyElement15) {
    ZuMatrix a = sample(), d;
    a[15] = 0.0f;
    ZuMatrixCopyUnitW(&d, &a);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(d[i], a[i]);
    EXPECT_EQ(d[15], 1.0f);
    ZuMatrixCopyUnitW(&a, &a);
    EXPECT_EQ(a[15], 1.0f);
}

TEST(Matrix, RotationX) {
    ZuMatrix r;
    ZuMatrixRotationX(&r, 0.0f);
    expectEqual(r, identity());
    ZuMatrixRotationX(&r, 1.5707964f);
    ZuVector3 v{0.0f, 1.0f, 0.0f};
    ZuVector3TransformPoint(&r, &v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_NEAR(v.y, 0.0f, 1e-7f);
    EXPECT_EQ(v.z, 1.0f);
    // cos and sin are formed in double and rounded once: the same bits on every machine.
    ZuMatrixRotationX(&r, 0.017453292f * 37.0f);
    EXPECT_EQ(r[5], float(std::cos(double(0.017453292f * 37.0f))));
    EXPECT_EQ(r[6], float(std::sin(double(0.017453292f * 37.0f))));
    EXPECT_EQ(r[9], -r[6]);
}

// Worked values: each element computed by hand from the builder's rule (the cosine and sine in double rounded
// once to float, every other step in float), so any change to a step's order or precision shows.
TEST(Matrix, TransformBuildersGiveTheirWorkedValues) {
    const ZuVector3 diagonal{1, 1, 1}, tilted{0, 3, 4}, skew{-2, 0.5f, 1};
    ZuMatrix rotationY, rotationZ, aboutDiagonal, aboutTilted, aboutSkew, translation, scaling;
    ZuMatrixRotationY(&rotationY, 0.5f);
    ZuMatrixRotationZ(&rotationZ, 0.5f);
    ZuMatrixRotationAxis(&aboutDiagonal, &diagonal, 2.0943952f);  // a third of a turn: x → y → z → x
    ZuMatrixRotationAxis(&aboutTilted, &tilted, 1.0f);
    ZuMatrixRotationAxis(&aboutSkew, &skew, -0.75f);
    ZuMatrixTranslation(&translation, 1.5f, -2.0f, 3.25f);
    ZuMatrixScaling(&scaling, 2.0f, -0.5f, 4.0f);
    const struct {
        const char* name;
        const ZuMatrix& built;
        ZuMatrix expected;
    } cases[] = {
        {"rotation y 0.5", rotationY, {{0.87758255f, 0, -0.47942555f, 0, 0, 1, 0, 0, 0.47942555f, 0, 0.87758255f, 0, 0, 0, 0, 1}}},
        {"rotation z 0.5", rotationZ, {{0.87758255f, 0.47942555f, 0, 0, -0.47942555f, 0.87758255f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}},
        {"axis (1, 1, 1), 2π/3", aboutDiagonal,
         {{-5.9604645e-08f, 0.99999994f, 0, 0, 0, -5.9604645e-08f, 0.99999994f, 0, 0.99999994f, 0, -5.9604645e-08f, 0,
           0, 0, 0, 1}}},
        {"axis (0, 3, 4), 1", aboutTilted,
         {{0.5403023f, 0.67317677f, -0.5048826f, 0, -0.67317677f, 0.7057935f, 0.22065492f, 0, 0.5048826f, 0.22065492f,
           0.83450884f, 0, 0, 0, 0, 1}}},
        {"axis (-2, 0.5, 1), -0.75", aboutSkew,
         {{0.9361164f, -0.34859842f, 0.04653202f, 0, 0.24638468f, 0.7444656f, 0.62053657f, 0, -0.25095952f,
           -0.56942964f, 0.7827957f, 0, 0, 0, 0, 1}}},
        {"translation", translation, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, -2, 3.25f, 1}}},
        {"scaling", scaling, {{2, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 16; ++i) EXPECT_EQ(c.built[i], c.expected[i]) << c.name << ", element " << i;
    }
}

TEST(Matrix, RotationsTurnEachAxisTowardsTheNextAndTheAxisFormMatchesThem) {
    // A quarter turn: about x, y goes to z; about y, z goes to x; about z, x goes to y.
    const struct {
        void (*build)(ZuMatrix*, float);
        ZuVector3 axis, from, to;
    } turns[] = {
        {ZuMatrixRotationX, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {ZuMatrixRotationY, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {ZuMatrixRotationZ, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& t : turns) {
        ZuMatrix r;
        t.build(&r, 1.5707964f);
        ZuVector3 v = t.from;
        ZuVector3TransformPoint(&r, &v);
        EXPECT_NEAR(v.x, t.to.x, 1e-7f);
        EXPECT_NEAR(v.y, t.to.y, 1e-7f);
        EXPECT_NEAR(v.z, t.to.z, 1e-7f);
        // About a coordinate axis, of any length, the axis form is the named rotation element for element (a
        // zero may differ in sign: the named forms write −s, the axis form 0 − s).
        const ZuVector3 longer{t.axis.x * 2.5f, t.axis.y * 2.5f, t.axis.z * 2.5f};
        for (float angle : {0.0f, 0.3f, 1.5707964f, -2.0f, 3.1415927f, 100.0f}) {
            ZuMatrix named, general;
            t.build(&named, angle);
            ZuMatrixRotationAxis(&general, &longer, angle);
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(general[i], named[i]) << "angle " << angle << ", element " << i;
            }
        }
    }
    // An axis with no direction gives no rotation.
    ZuMatrix r;
    for (const ZuVector3& none : {ZuVector3{0, 0, 0}, ZuVector3{-0.0f, 0, 0}, ZuVector3{1e-30f, 0, -1e-30f}}) {
        ZuMatrixRotationAxis(&r, &none, 0.8f);
        expectEqual(r, identity());
    }
}

TEST(Vector3, NormalizeAndItsZeroVector) {
    ZuVector3 v{3.0f, 0.0f, 4.0f};
    ZuVector3Normalize(&v, &v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    ZuVector3 zero{0.0f, 0.0f, 0.0f}, out;
    ZuVector3Normalize(&out, &zero);
    EXPECT_FALSE(std::isfinite(out.x));
}

TEST(Vector3, CrossNormalized) {
    struct Case {
        ZuVector3 a, b, expected;
    } cases[] = {
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}},           // parallel
        {{1e-4f, 0, 0}, {0, 1e-4f, 0}, {0, 0, 0}},   // length 1e-8, under the threshold
        {{NAN, 0, 0}, {0, 1, 0}, {0, 0, 0}},         // NaN length
        {{2, 0, 0}, {0, 3, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        ZuVector3 d;
        ZuVector3CrossNormalized(&d, &c.a, &c.b);
        EXPECT_EQ(d.x, c.expected.x);
        EXPECT_EQ(d.y, c.expected.y);
        EXPECT_EQ(d.z, c.expected.z);
    }
    ZuVector3 a{0, 1, 0}, b{0, 0, 1};
    ZuVector3CrossNormalized(&a, &a, &b);  // dst may be an operand
    EXPECT_EQ(a.x, 1.0f);
}

TEST(Vector3, TransformPointDividesByW) {
    ZuMatrix m = identity();
    m[11] = 1.0f;  // column 3 = (0, 0, 1, 0): w = z
    m[15] = 0.0f;
    ZuVector3 v{2.0f, 4.0f, 8.0f};
    EXPECT_EQ(ZuVector3TransformPoint(&m, &v), 8.0f);
    EXPECT_EQ(v.x, 0.25f);
    EXPECT_EQ(v.y, 0.5f);
    EXPECT_EQ(v.z, 1.0f);
}

TEST(View, LookAt) {
    ZuMatrix out;
    ZuVector3 origin{0, 0, 0}, ahead{0, 0, 1}, up{0, 1, 0};
    ZuMatrixLookAt(&out, &origin, &ahead, &up);
    expectEqual(out, identity());

    ZuVector3 eye{0, 0, -12};
    ZuMatrixLookAt(&out, &eye, &origin, &up);
    ZuMatrix expected = identity();
    expected[14] = 12.0f;
    expectEqual(out, expected);

    // An up vector not perpendicular to the view still gives orthonormal axes.
    ZuVector3 target{1, 2, 3}, slanted{0.3f, 1.0f, 0.2f};
    ZuMatrixLookAt(&out, &eye, &target, &slanted);
    for (int c = 0; c < 3; ++c) {
        float length = out[c] * out[c] + out[4 + c] * out[4 + c] + out[8 + c] * out[8 + c];
        EXPECT_NEAR(length, 1.0f, 1e-6f);
    }
    float dot01 = out[0] * out[1] + out[4] * out[5] + out[8] * out[9];
    EXPECT_NEAR(dot01, 0.0f, 1e-6f);
}

TEST(View, LookAtDegenerateInputGivesNonFiniteOrFlatMatrices) {
    ZuMatrix out;
    ZuVector3 eye{1, 1, 1}, up{0, 1, 0}, upward{1, 5, 1};
    ZuMatrixLookAt(&out, &eye, &eye, &up);
    EXPECT_FALSE(std::isfinite(out[2]));
    ZuMatrixLookAt(&out, &eye, &upward, &up);  // up parallel to the view: zero x and y axes
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

// The C library's cos, sin, tan and pow differ from one platform to the next in their last bits; rounded
// to float, the values the renderer takes from them must still be the same everywhere. The constants were
// computed on x86-64 Linux: the rotation of every whole degree as the demo forms it, the demo's lens, and
// pow over the range lighting raises to.
TEST(Matrix, LibraryFunctionsGiveTheSameFloatsOnEveryPlatform) {
    Fnv rotations;
    for (int degrees = 0; degrees < 360; ++degrees) {
        ZuMatrix r;
        ZuMatrixRotationX(&r, float(double(degrees) * 0.017453293005625408));
        rotations.add(floatBits(r[5]));
        rotations.add(floatBits(r[6]));
    }
    EXPECT_EQ(rotations.hash, 0x382d6ea9b960027bull);
    ZuMatrix lens;
    ZuMatrixPerspectiveFov(&lens, 0.7853982f, 1.3333334f, 10.0f, 110.0f);
    EXPECT_EQ(floatBits(lens[5]), 0x401a8279u);
    Fnv powers;
    for (int i = 0; i <= 64; ++i) {
        for (int p = 0; p <= 8; ++p) {
            powers.add(floatBits(float(std::pow(double(float(i) / 64.0f), double(float(p) * 2.5f)))));
        }
    }
    EXPECT_EQ(powers.hash, 0x410120acc94e869dull);
}

TEST(View, DemoLens) {
    ZuMatrix p;
    ZuMatrixPerspectiveFov(&p, 0.7853982f, 1.3333334f, 10.0f, 110.0f);
    EXPECT_EQ(p[10], 110.0f / 100.0f);
    EXPECT_FLOAT_EQ(p[10], 1.1f);
    EXPECT_EQ(p[14], -11.0f);
    EXPECT_EQ(p[11], 1.0f);
    EXPECT_EQ(p[15], 0.0f);
    EXPECT_EQ(p[5], 1.0f / float(std::tan(double(0.7853982f * 0.5f))));
    EXPECT_EQ(p[0], p[5] / 1.3333334f);
    struct Case {
        float z, depth;
    } cases[] = {{10.0f, 0.0f}, {110.0f, 1.0f}, {60.0f, 11.0f / 12.0f}};
    for (const Case& c : cases) {
        ZuVector3 v{0.0f, 0.0f, c.z};
        EXPECT_EQ(ZuVector3TransformPoint(&p, &v), c.z);
        EXPECT_NEAR(v.z, c.depth, 1e-6f) << "view depth " << c.z;
    }
}
