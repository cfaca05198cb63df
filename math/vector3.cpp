// Vector normalisation, the guarded cross product and the homogeneous point transform.
#include "math/vector3.h"

#include <cmath>

#include "math/matrix.h"

ZuVector3* ZuVector3Normalize(ZuVector3* dst, const ZuVector3* src) {
    *dst = *src;
    float length = std::sqrt(dst->x * dst->x + dst->y * dst->y + dst->z * dst->z);
    float r = 1.0f / length;
    dst->x *= r;
    dst->y *= r;
    dst->z *= r;
    return dst;
}

ZuVector3* ZuVector3CrossNormalized(ZuVector3* dst, const ZuVector3* a, const ZuVector3* b) {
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
    const float* m = matrix->m;
    const float x = v->x, y = v->y, z = v->z;
    float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    v->x = (x * m[0] + y * m[4] + z * m[8] + m[12]) / w;
    v->y = (x * m[1] + y * m[5] + z * m[9] + m[13]) / w;
    v->z = (x * m[2] + y * m[6] + z * m[10] + m[14]) / w;
    return w;
}
