// Vector normalisation, the guarded cross product and the homogeneous point transform.
#include "zindrel/vector3.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "zindrel/matrix.h"

ZuVector3* ZuVector3Normalize(ZuVector3* dst, const ZuVector3* src) {
    if (!dst || !src) return nullptr;
    *dst = *src;
    float length = std::sqrt(dst->x * dst->x + dst->y * dst->y + dst->z * dst->z);
    float r = 1.0f / length;
    dst->x *= r;
    dst->y *= r;
    dst->z *= r;
    return dst;
}

ZuVector3* ZuVector3CrossNormalized(ZuVector3* dst, const ZuVector3* a, const ZuVector3* b) {
    if (!dst || !a || !b) return nullptr;
    ZuVector3 c{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    if (length > 1e-6f) {  // NaN compares false and gives the zero vector too
        float r = 1.0f / length;
        *dst = ZuVector3{c.x * r, c.y * r, c.z * r};
    } else {
        *dst = ZuVector3{0.0f, 0.0f, 0.0f};
    }
    return dst;
}

float ZuVector3TransformPoint(const ZuMatrix* matrix, ZuVector3* v) {
    if (!matrix || !v) return NAN;
    const float* m = matrix->m;
    const float x = v->x, y = v->y, z = v->z;
    float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    const float tx = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float ty = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float tz = x * m[2] + y * m[6] + z * m[10] + m[14];
#if defined(__SSE2__)
    // The three divisions by w in one packed division: each lane is rounded as the scalar division is.
    alignas(16) float q[4];
    _mm_store_ps(q, _mm_div_ps(_mm_setr_ps(tx, ty, tz, 0.0f), _mm_set1_ps(w)));
    v->x = q[0];
    v->y = q[1];
    v->z = q[2];
#else
    v->x = tx / w;
    v->y = ty / w;
    v->z = tz / w;
#endif
    return w;
}
