// Three-component float vectors: normalisation, the guarded normalised cross product, point transform.
#pragma once

#include "zindrel/export.h"

struct ZuMatrix;

struct ZuVector3 {
    float x;
    float y;
    float z;
};

// dst = src / |src|; no guard against a zero length. dst may equal src.
ZU_API ZuVector3* ZuVector3Normalize(ZuVector3* dst, const ZuVector3* src);

// dst = unit vector along a × b, or (0, 0, 0) when |a × b| is not above 1e-6. dst may equal a or b.
ZU_API ZuVector3* ZuVector3CrossNormalized(ZuVector3* dst, const ZuVector3* a, const ZuVector3* b);

// v = ([v 1] × m) divided by its w; returns that w. The divide is always made.
ZU_API float ZuVector3TransformPoint(const ZuMatrix* m, ZuVector3* v);
