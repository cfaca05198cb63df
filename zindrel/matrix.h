// 4 × 4 row-major float matrices: points are row vectors, p' = p × M, and A × B applies A first.
#pragma once

#include "zindrel/vector3.h"

struct ZuMatrix {
    float m[16];  // element (r, c) at index 4r + c; translation in 12, 13, 14

    float& operator[](int i) { return m[i]; }
    const float& operator[](int i) const { return m[i]; }
};

void ZuMatrixIdentity(ZuMatrix* dst);

// dst = src, all sixteen elements.
void ZuMatrixCopy(ZuMatrix* dst, const ZuMatrix* src);

// dst elements 0-14 = src elements 0-14, dst element 15 = 1. dst may equal src.
void ZuMatrixCopyUnitW(ZuMatrix* dst, const ZuMatrix* src);

// dst = a × b; dst must be neither a nor b.
ZuMatrix* ZuMatrixMultiply(ZuMatrix* dst, const ZuMatrix* a, const ZuMatrix* b);

// a = a × b; scratch receives the old a. b must not be a.
void ZuMatrixMultiplyInPlace(ZuMatrix* scratch, ZuMatrix* a, const ZuMatrix* b);

// dst = src⁻¹ by cofactors; a singular src gives non-finite elements. dst may equal src.
ZuMatrix* ZuMatrixInverse(ZuMatrix* dst, const ZuMatrix* src);

// dst = rotation about the X axis by angle radians: (x, y, z) → (x, y·c − z·s, y·s + z·c).
void ZuMatrixRotationX(ZuMatrix* dst, float angle);

// The transforms below build dst whole, in the conventions of ZuMatrixRotationX: row vectors (p' = p × M),
// angles in radians with the cosine and sine taken in double precision and each rounded once to float, every
// other step in float. They write only dst (caller-owned), allocate nothing, cannot fail, and any thread may
// call them.

// dst = rotation about the Y axis by angle radians: (x, y, z) → (x·c + z·s, y, z·c − x·s); so z turns towards
// x, as ZuMatrixRotationX turns y towards z.
void ZuMatrixRotationY(ZuMatrix* dst, float angle);

// dst = rotation about the Z axis by angle radians: (x, y, z) → (x·c − y·s, x·s + y·c, z); x turns towards y.
void ZuMatrixRotationZ(ZuMatrix* dst, float angle);

// dst = rotation by angle radians about axis, in the sense of the three above (for the axis (1, 0, 0) it is
// ZuMatrixRotationX element for element, a zero's sign aside, and likewise for y and z). The axis need not
// have unit length: it is normalised as ZuVector3Normalize does, to k. With c, s the cosine and sine and
// t = 1 − c, the rows are
// (kx² + c·(1 − kx²), t·kx·ky + s·kz, t·kx·kz − s·ky), (t·kx·ky − s·kz, ky² + c·(1 − ky²), t·ky·kz + s·kx),
// (t·kx·kz + s·ky, t·ky·kz − s·kx, kz² + c·(1 − kz²)), then row 3 (0, 0, 0, 1). An axis whose squared length
// is 0 in float (the zero vector, or components below about 4e-23) has no direction: dst is the identity. A
// non-finite axis, or one whose squared length overflows (components beyond about 1.8e19), gives a
// meaningless dst, non-finite for the former.
void ZuMatrixRotationAxis(ZuMatrix* dst, const ZuVector3* axis, float angle);

// dst = translation by (x, y, z): the identity with row 3 = (x, y, z, 1).
void ZuMatrixTranslation(ZuMatrix* dst, float x, float y, float z);

// dst = scaling by x, y and z along the axes: the identity with the diagonal (x, y, z, 1).
void ZuMatrixScaling(ZuMatrix* dst, float x, float y, float z);

// out = view matrix looking from eye towards target with the given up direction (left-handed, +z forward).
void ZuMatrixLookAt(ZuMatrix* out, const ZuVector3* eye, const ZuVector3* target, const ZuVector3* up);

// out = perspective projection: view depth zNear..zFar maps to 0..1 after the divide by w = z.
void ZuMatrixPerspectiveFov(ZuMatrix* out, float fovY, float aspect, float zNear, float zFar);
