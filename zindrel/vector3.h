// Three-component float vectors: normalisation, the guarded normalised cross product, point transform.
//
// Every function writes only the records it is given, keeps nothing and may be called from any thread. A
// null pointer makes the call write nothing and return null (ZuVector3TransformPoint: NaN).
#pragma once

#include "zindrel/export.h"

struct ZuMatrix;

// A point or a direction: x right, y up, z forward (away from the camera).
struct ZuVector3 {
    float x;
    float y;
    float z;
};

// dst = src / |src|, and returns dst; a zero length gives non-finite components. dst may equal src.
ZU_API ZuVector3* ZuVector3Normalize(ZuVector3* dst, const ZuVector3* src);

// dst = unit vector along a × b, or (0, 0, 0) when |a × b| is not above 1e-6, and returns dst. dst may
// equal a or b.
ZU_API ZuVector3* ZuVector3CrossNormalized(ZuVector3* dst, const ZuVector3* a, const ZuVector3* b);

// v = ([v 1] × m) divided by its w; returns that w. The divide is always made (w = 0 gives non-finite
// components).
ZU_API float ZuVector3TransformPoint(const ZuMatrix* m, ZuVector3* v);
