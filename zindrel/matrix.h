// 4 × 4 row-major float matrices: points are row vectors, p' = p × M, and A × B applies A first.
//
// Every function writes only the records it is given (the caller's), keeps nothing and may be called from
// any thread. A null pointer makes the call write nothing; those that return a pointer then return null.
// Non-finite inputs give non-finite results, never an error.
#pragma once

#include "zindrel/export.h"
#include "zindrel/vector3.h"

// A matrix; the device's world, view and projection fields are ZuMatrix records the user writes.
struct ZuMatrix {
    float m[16];  // element (r, c) at index 4r + c; translation in 12, 13, 14

    float& operator[](int i) { return m[i]; }
    const float& operator[](int i) const { return m[i]; }
};

// dst = the identity.
ZU_API void ZuMatrixIdentity(ZuMatrix* dst);

// dst = src, all sixteen elements.
ZU_API void ZuMatrixCopy(ZuMatrix* dst, const ZuMatrix* src);

// dst elements 0-14 = src elements 0-14, dst element 15 = 1. dst may equal src.
ZU_API void ZuMatrixCopyUnitW(ZuMatrix* dst, const ZuMatrix* src);

// dst = a × b, and returns dst; dst must be neither a nor b (a shared one gives a wrong product).
ZU_API ZuMatrix* ZuMatrixMultiply(ZuMatrix* dst, const ZuMatrix* a, const ZuMatrix* b);

// a = a × b; scratch receives the old a. b must not be a, nor scratch either of them.
ZU_API void ZuMatrixMultiplyInPlace(ZuMatrix* scratch, ZuMatrix* a, const ZuMatrix* b);

// dst = src⁻¹ by cofactors, and returns dst; a singular src gives non-finite elements. dst may equal src.
ZU_API ZuMatrix* ZuMatrixInverse(ZuMatrix* dst, const ZuMatrix* src);

// dst = rotation about the X axis by angle radians: (x, y, z) → (x, y·c − z·s, y·s + z·c).
ZU_API void ZuMatrixRotationX(ZuMatrix* dst, float angle);

// The transforms below build dst whole, in the conventions of ZuMatrixRotationX: row vectors (p' = p × M),
// angles in radians with the cosine and sine taken in double precision and each rounded once to float, every
// other step in float. They write only dst (caller-owned), allocate nothing, cannot fail, and any thread may
// call them; a null dst (or axis) makes them write nothing.

// dst = rotation about the Y axis by angle radians: (x, y, z) → (x·c + z·s, y, z·c − x·s); so z turns towards
// x, as ZuMatrixRotationX turns y towards z.
ZU_API void ZuMatrixRotationY(ZuMatrix* dst, float angle);

// dst = rotation about the Z axis by angle radians: (x, y, z) → (x·c − y·s, x·s + y·c, z); x turns towards y.
ZU_API void ZuMatrixRotationZ(ZuMatrix* dst, float angle);

// dst = rotation by angle radians about axis, in the sense of the three above (for the axis (1, 0, 0) it is
// ZuMatrixRotationX element for element, a zero's sign aside, and likewise for y and z). The axis need not
// have unit length: it is normalised as ZuVector3Normalize does, to k. With c, s the cosine and sine and
// t = 1 − c, the rows are
// (kx² + c·(1 − kx²), t·kx·ky + s·kz, t·kx·kz − s·ky), (t·kx·ky − s·kz, ky² + c·(1 − ky²), t·ky·kz + s·kx),
// (t·kx·kz + s·ky, t·ky·kz − s·kx, kz² + c·(1 − kz²)), then row 3 (0, 0, 0, 1). An axis whose squared length
// is 0 in float (the zero vector, or components below about 4e-23) has no direction: dst is the identity. A
// non-finite axis, or one whose squared length overflows (components beyond about 1.8e19), gives a
// meaningless dst, non-finite for the former.
ZU_API void ZuMatrixRotationAxis(ZuMatrix* dst, const ZuVector3* axis, float angle);

// dst = translation by (x, y, z): the identity with row 3 = (x, y, z, 1).
ZU_API void ZuMatrixTranslation(ZuMatrix* dst, float x, float y, float z);

// dst = scaling by x, y and z along the axes: the identity with the diagonal (x, y, z, 1).
ZU_API void ZuMatrixScaling(ZuMatrix* dst, float x, float y, float z);

// out = view matrix looking from eye towards target with the given up direction (left-handed, +z forward);
// an eye on the target, or up along the line of sight, gives non-finite or zero axes.
ZU_API void ZuMatrixLookAt(ZuMatrix* out, const ZuVector3* eye, const ZuVector3* target, const ZuVector3* up);

// out = perspective projection with a vertical field of view of fovY radians and width / height = aspect:
// view depth zNear..zFar maps to 0..1 after the divide by w = z.
ZU_API void ZuMatrixPerspectiveFov(ZuMatrix* out, float fovY, float aspect, float zNear, float zFar);
