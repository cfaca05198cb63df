// 4 × 4 row-major float matrices: points are row vectors, p' = p × M, and A × B applies A first.
#pragma once

#include "zindrel/export.h"
#include "zindrel/vector3.h"

struct ZuMatrix {
    float m[16];  // element (r, c) at index 4r + c; translation in 12, 13, 14

    float& operator[](int i) { return m[i]; }
    const float& operator[](int i) const { return m[i]; }
};

ZU_API void ZuMatrixIdentity(ZuMatrix* dst);

// dst = src, all sixteen elements.
ZU_API void ZuMatrixCopy(ZuMatrix* dst, const ZuMatrix* src);

// dst elements 0-14 = src elements 0-14, dst element 15 = 1. dst may equal src.
ZU_API void ZuMatrixCopyUnitW(ZuMatrix* dst, const ZuMatrix* src);

// dst = a × b; dst must be neither a nor b.
ZU_API ZuMatrix* ZuMatrixMultiply(ZuMatrix* dst, const ZuMatrix* a, const ZuMatrix* b);

// a = a × b; scratch receives the old a. b must not be a.
ZU_API void ZuMatrixMultiplyInPlace(ZuMatrix* scratch, ZuMatrix* a, const ZuMatrix* b);

// dst = src⁻¹ by cofactors; a singular src gives non-finite elements. dst may equal src.
ZU_API ZuMatrix* ZuMatrixInverse(ZuMatrix* dst, const ZuMatrix* src);

// dst = rotation about the X axis by angle radians: (x, y, z) → (x, y·c − z·s, y·s + z·c).
ZU_API void ZuMatrixRotationX(ZuMatrix* dst, float angle);

// out = view matrix looking from eye towards target with the given up direction (left-handed, +z forward).
ZU_API void ZuMatrixLookAt(ZuMatrix* out, const ZuVector3* eye, const ZuVector3* target, const ZuVector3* up);

// out = perspective projection: view depth zNear..zFar maps to 0..1 after the divide by w = z.
ZU_API void ZuMatrixPerspectiveFov(ZuMatrix* out, float fovY, float aspect, float zNear, float zFar);
