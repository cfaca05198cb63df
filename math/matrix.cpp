// Matrix products, copies, the cofactor inverse, and the rotation, translation and scaling builders.
#include "zindrel/matrix.h"
#include "zindrel/vector3.h"

#include <cmath>
#include <cstring>

// Builds and combines 4×4 float matrices stored row by row for row vectors: in a product a·b, a
// takes effect first, and translation sits in elements 12 to 14. Both products go through one
// element-by-element routine, and the rotation, translation and scaling builders start from the
// identity and overwrite just the elements they need. No state is kept between calls. A null
// argument makes a call do nothing, and the functions that return a pointer then return null.
void ZuMatrixIdentity(ZuMatrix* dst) {
    if (!dst) return;
    std::memset(dst->m, 0, sizeof dst->m);
    dst->m[0] = dst->m[5] = dst->m[10] = dst->m[15] = 1.0f;
}

void ZuMatrixCopy(ZuMatrix* dst, const ZuMatrix* src) {
    if (!dst || !src) return;
    std::memmove(dst->m, src->m, sizeof dst->m);
}

// Copies the first 15 elements and sets the last to 1 whatever src holds there. The values pass
// through t, so dst and src may be the same matrix.
void ZuMatrixCopyUnitW(ZuMatrix* dst, const ZuMatrix* src) {
    if (!dst || !src) return;
    float t[15];
    std::memcpy(t, src->m, sizeof t);
    std::memcpy(dst->m, t, sizeof t);
    dst->m[15] = 1.0f;
}

// Row r of a times column c of b, summed left to right as written.
static inline float rowTimesColumn(const float* a, const float* b, int r, int c) {
    return a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] + a[4 * r + 3] * b[12 + c];
}

// d must not overlap a or b: d[0] is already overwritten when d[1] reads a[0] again.
static void multiplyInto(float* d, const float* a, const float* b) {
    d[0] = rowTimesColumn(a, b, 0, 0);
    d[1] = rowTimesColumn(a, b, 0, 1);
    d[2] = rowTimesColumn(a, b, 0, 2);
    d[3] = rowTimesColumn(a, b, 0, 3);
    d[4] = rowTimesColumn(a, b, 1, 0);
    d[5] = rowTimesColumn(a, b, 1, 1);
    d[6] = rowTimesColumn(a, b, 1, 2);
    d[7] = rowTimesColumn(a, b, 1, 3);
    d[8] = rowTimesColumn(a, b, 2, 0);
    d[9] = rowTimesColumn(a, b, 2, 1);
    d[10] = rowTimesColumn(a, b, 2, 2);
    d[11] = rowTimesColumn(a, b, 2, 3);
    d[12] = rowTimesColumn(a, b, 3, 0);
    d[13] = rowTimesColumn(a, b, 3, 1);
    d[14] = rowTimesColumn(a, b, 3, 2);
    d[15] = rowTimesColumn(a, b, 3, 3);
}

// dst must be a different matrix from a and b, because the product is written while both are still
// being read. When the result should replace a, use ZuMatrixMultiplyInPlace.
ZuMatrix* ZuMatrixMultiply(ZuMatrix* dst, const ZuMatrix* a, const ZuMatrix* b) {
    if (!dst || !a || !b) return nullptr;
    multiplyInto(dst->m, a->m, b->m);
    return dst;
}

// Replaces a by a·b, reading the old a from scratch, which still holds it afterwards. All three
// must be separate matrices: if b were scratch, the copy would overwrite it before the product
// reads it.
void ZuMatrixMultiplyInPlace(ZuMatrix* scratch, ZuMatrix* a, const ZuMatrix* b) {
    if (!scratch || !a || !b) return;
    std::memcpy(scratch->m, a->m, sizeof a->m);
    multiplyInto(a->m, scratch->m, b->m);
}

// Inverts by cofactors: the adjugate is built in dst from 2×2 products, then divided by the
// determinant. The source is fully read into s before dst is written, so dst may be src.
ZuMatrix* ZuMatrixInverse(ZuMatrix* dst, const ZuMatrix* src) {
    if (!dst || !src) return nullptr;
    ZuMatrixCopy(dst, src);
    float s[16];  // the source, transposed
    for (int i = 0; i < 4; ++i) {
        s[i] = dst->m[4 * i];
        s[i + 4] = dst->m[4 * i + 1];
        s[i + 8] = dst->m[4 * i + 2];
        s[i + 12] = dst->m[4 * i + 3];
    }
    float t[12];
    float* d = dst->m;

    // Pairs from the last two rows give the cofactors of result rows 0 and 1.
    t[0] = s[10] * s[15];
    t[1] = s[11] * s[14];
    t[2] = s[9] * s[15];
    t[3] = s[11] * s[13];
    t[4] = s[9] * s[14];
    t[5] = s[10] * s[13];
    t[6] = s[8] * s[15];
    t[7] = s[11] * s[12];
    t[8] = s[8] * s[14];
    t[9] = s[10] * s[12];
    t[10] = s[8] * s[13];
    t[11] = s[9] * s[12];
    d[0] = t[0] * s[5] + t[3] * s[6] + t[4] * s[7];
    d[0] -= t[1] * s[5] + t[2] * s[6] + t[5] * s[7];
    d[1] = t[1] * s[4] + t[6] * s[6] + t[9] * s[7];
    d[1] -= t[0] * s[4] + t[7] * s[6] + t[8] * s[7];
    d[2] = t[2] * s[4] + t[7] * s[5] + t[10] * s[7];
    d[2] -= t[3] * s[4] + t[6] * s[5] + t[11] * s[7];
    d[3] = t[5] * s[4] + t[8] * s[5] + t[11] * s[6];
    d[3] -= t[4] * s[4] + t[9] * s[5] + t[10] * s[6];
    d[4] = t[1] * s[1] + t[2] * s[2] + t[5] * s[3];
    d[4] -= t[0] * s[1] + t[3] * s[2] + t[4] * s[3];
    d[5] = t[0] * s[0] + t[7] * s[2] + t[8] * s[3];
    d[5] -= t[1] * s[0] + t[6] * s[2] + t[9] * s[3];
    d[6] = t[3] * s[0] + t[6] * s[1] + t[11] * s[3];
    d[6] -= t[2] * s[0] + t[7] * s[1] + t[10] * s[3];
    d[7] = t[4] * s[0] + t[9] * s[1] + t[10] * s[2];
    d[7] -= t[5] * s[0] + t[8] * s[1] + t[11] * s[2];

    // Pairs from the first two rows give the cofactors of result rows 2 and 3.
    t[0] = s[2] * s[7];
    // t is reused from here on, so rows 0 and 1 of the result must be finished before this block
    // starts.
    t[1] = s[3] * s[6];
    t[2] = s[1] * s[7];
    t[3] = s[3] * s[5];
    t[4] = s[1] * s[6];
    t[5] = s[2] * s[5];
    t[6] = s[0] * s[7];
    t[7] = s[3] * s[4];
    t[8] = s[0] * s[6];
    t[9] = s[2] * s[4];
    t[10] = s[0] * s[5];
    t[11] = s[1] * s[4];
    d[8] = t[0] * s[13] + t[3] * s[14] + t[4] * s[15];
    d[8] -= t[1] * s[13] + t[2] * s[14] + t[5] * s[15];
    d[9] = t[1] * s[12] + t[6] * s[14] + t[9] * s[15];
    d[9] -= t[0] * s[12] + t[7] * s[14] + t[8] * s[15];
    d[10] = t[2] * s[12] + t[7] * s[13] + t[10] * s[15];
    d[10] -= t[3] * s[12] + t[6] * s[13] + t[11] * s[15];
    d[11] = t[5] * s[12] + t[8] * s[13] + t[11] * s[14];
    d[11] -= t[4] * s[12] + t[9] * s[13] + t[10] * s[14];
    d[12] = t[2] * s[10] + t[5] * s[11] + t[1] * s[9];
    d[12] -= t[4] * s[11] + t[0] * s[9] + t[3] * s[10];
    d[13] = t[8] * s[11] + t[0] * s[8] + t[7] * s[10];
    d[13] -= t[6] * s[10] + t[9] * s[11] + t[1] * s[8];
    d[14] = t[6] * s[9] + t[11] * s[11] + t[3] * s[8];
    d[14] -= t[10] * s[11] + t[2] * s[8] + t[7] * s[9];
    d[15] = t[10] * s[10] + t[4] * s[8] + t[9] * s[9];
    d[15] -= t[8] * s[9] + t[11] * s[10] + t[5] * s[8];

    // s[0] to s[3] are the source's first column and d[0] to d[3] the matching cofactors, so this
    // must run before d is scaled. For a scaling by 2, 4, 5, d[0] is 5·4 = 20 and the determinant
    // 2·20 = 40, which makes the final d[0] 20/40 = 0.5.
    float determinant = s[0] * d[0] + s[1] * d[1] + s[2] * d[2] + s[3] * d[3];
    // A singular source is not reported: a determinant of 0 makes r infinite and the elements
    // infinite or NaN.
    float r = 1.0f / determinant;
    for (int i = 0; i < 8; ++i) d[i] *= r;
    for (int i = 8; i < 16; ++i) d[i] *= r;
    return dst;
}

namespace {

// Double-precision cosine and sine rounded once to float are the same on every machine; the float library
// functions are not.
struct CosSin {
    float c;
    float s;
};
// A float angle nearest to π/2 gives a cosine of about −4.4e-8, not 0, so quarter turns are not
// exact.
CosSin cosSin(float angle) { return {float(std::cos(double(angle))), float(std::sin(double(angle)))}; }

// The rotation that turns axis a towards axis b (0 x, 1 y, 2 z) by angle radians, the third axis fixed.
void rotationInPlane(ZuMatrix* dst, float angle, int a, int b) {
    if (!dst) return;
    const CosSin t = cosSin(angle);
    ZuMatrixIdentity(dst);
    // 5·a is the diagonal element of axis a, and 4·a + b is row a, column b. With a = 0 and b = 1,
    // row 0 becomes (c, s, 0), which is where the point (1, 0, 0) lands.
    dst->m[5 * a] = t.c;
    dst->m[4 * a + b] = t.s;
    dst->m[4 * b + a] = -t.s;
    dst->m[5 * b] = t.c;
}

}  // namespace

void ZuMatrixRotationX(ZuMatrix* dst, float angle) { rotationInPlane(dst, angle, 1, 2); }

// The axes go in cyclic order, z towards x; passing 0, 2 would turn the other way.
void ZuMatrixRotationY(ZuMatrix* dst, float angle) { rotationInPlane(dst, angle, 2, 0); }

void ZuMatrixRotationZ(ZuMatrix* dst, float angle) { rotationInPlane(dst, angle, 0, 1); }

void ZuMatrixRotationAxis(ZuMatrix* dst, const ZuVector3* axis, float angle) {
    if (!dst || !axis) return;
    ZuVector3 k = *axis;
    // An axis of length zero has no direction, and normalising it would fill the matrix with NaN,
    // so it gives no rotation.
    if (k.x * k.x + k.y * k.y + k.z * k.z == 0.0f) {
        ZuMatrixIdentity(dst);
        return;
    }
    ZuVector3Normalize(&k, &k);
    const CosSin t = cosSin(angle);
    const float oneMinusC = 1.0f - t.c;
    // The diagonal as k² + c·(1 − k²) rather than (1 − c)·k² + c: for a coordinate axis it is exactly 1 or c,
    // so the three axes give the matrices of ZuMatrixRotationX, Y and Z (a zero's sign aside).
    const float xx = k.x * k.x, yy = k.y * k.y, zz = k.z * k.z;
    // The off-diagonal elements are a symmetric part, (1 − c) times two components, plus or minus
    // s times the third. For the axis (0, 0, 1) only sz is left, giving m[1] = s and m[4] = −s as
    // in ZuMatrixRotationZ.
    const float xy = oneMinusC * k.x * k.y, xz = oneMinusC * k.x * k.z, yz = oneMinusC * k.y * k.z;
    const float sx = t.s * k.x, sy = t.s * k.y, sz = t.s * k.z;
    ZuMatrixIdentity(dst);
    dst->m[0] = xx + t.c * (1.0f - xx);
    dst->m[1] = xy + sz;
    dst->m[2] = xz - sy;
    dst->m[4] = xy - sz;
    dst->m[5] = yy + t.c * (1.0f - yy);
    dst->m[6] = yz + sx;
    dst->m[8] = xz + sy;
    dst->m[9] = yz - sx;
    dst->m[10] = zz + t.c * (1.0f - zz);
}

void ZuMatrixTranslation(ZuMatrix* dst, float x, float y, float z) {
    if (!dst) return;
    ZuMatrixIdentity(dst);
    // The fourth row is what ZuVector3TransformPoint adds to a point unmultiplied.
    dst->m[12] = x;
    dst->m[13] = y;
    dst->m[14] = z;
}

void ZuMatrixScaling(ZuMatrix* dst, float x, float y, float z) {
    if (!dst) return;
    ZuMatrixIdentity(dst);
    dst->m[0] = x;
    dst->m[5] = y;
    dst->m[10] = z;
}
