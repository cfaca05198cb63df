// View and projection builders: look-at and perspective from a vertical field of view.
#include <cmath>

#include "zindrel/matrix.h"

// Builds the matrices that take world points to view space and view points to clip space, for row
// vectors with z growing away from the eye. The look-at axes fill the columns, and the last row
// moves the eye to the origin: with the eye at (0, 0, −5) looking at the origin, m[14] is 5. An up
// vector parallel to the view direction leaves the x and y columns zero.
void ZuMatrixLookAt(ZuMatrix* out, const ZuVector3* eye, const ZuVector3* target, const ZuVector3* up) {
    if (!out || !eye || !target || !up) return;
    ZuVector3 d{target->x - eye->x, target->y - eye->y, target->z - eye->z};
    ZuVector3 zAxis;
    ZuVector3Normalize(&zAxis, &d);
    ZuVector3 xAxis;
    ZuVector3CrossNormalized(&xAxis, up, &zAxis);
    // Two perpendicular unit vectors: their cross product needs no normalising.
    ZuVector3 yAxis{zAxis.y * xAxis.z - zAxis.z * xAxis.y, zAxis.z * xAxis.x - zAxis.x * xAxis.z,
                    zAxis.x * xAxis.y - zAxis.y * xAxis.x};
    float xDot = xAxis.x * eye->x + xAxis.y * eye->y + xAxis.z * eye->z;
    float yDot = yAxis.x * eye->x + yAxis.y * eye->y + yAxis.z * eye->z;
    float zDot = zAxis.x * eye->x + zAxis.y * eye->y + zAxis.z * eye->z;
    float* m = out->m;
    m[0] = xAxis.x; m[1] = yAxis.x; m[2] = zAxis.x; m[3] = 0.0f;
    m[4] = xAxis.y; m[5] = yAxis.y; m[6] = zAxis.y; m[7] = 0.0f;
    m[8] = xAxis.z; m[9] = yAxis.z; m[10] = zAxis.z; m[11] = 0.0f;
    m[12] = -xDot; m[13] = -yDot; m[14] = -zDot; m[15] = 1.0f;
}

void ZuMatrixPerspectiveFov(ZuMatrix* out, float fovY, float aspect, float zNear, float zFar) {
    if (!out) return;
    float h = fovY * 0.5f;
    float t = float(std::tan(double(h)));
    float ys = 1.0f / t;
    // Depth after the divide runs from 0 at zNear to 1 at zFar: for 1 and 101, q is 1.01 and z =
    // 101 gives (102.01 − 1.01) / 101 = 1. The two distances must differ.
    float q = zFar / (zFar - zNear);
    for (float& e : out->m) e = 0.0f;
    out->m[0] = ys / aspect;
    out->m[5] = ys;
    out->m[10] = q;
    out->m[11] = 1.0f;
    out->m[14] = -zNear * q;
    out->m[15] = 0.0f;
}
