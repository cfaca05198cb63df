// Back-face culling: seeds the combined matrix with the world matrix and marks each triangle facing the camera.
#include <cstring>

#include "pipeline/draw_state.h"

bool isFrontFacing(const ZuVector3* p0, const ZuVector3* p1, const ZuVector3* p2, const ZuDevice* device) {
    const ZuVector3 e1{p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
    const ZuVector3 e2{p2->x - p0->x, p2->y - p0->y, p2->z - p0->z};
    const ZuVector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const ZuVector3& eye = device->cameraPosition;
    const ZuVector3 v{eye.x - p0->x, eye.y - p0->y, eye.z - p0->z};
    const float s = v.x * n.x + v.y * n.y + v.z * n.z;
    // Only a strictly negative s culls: ties (camera in the plane, degenerate triangles) and NaN keep it.
    return !(s < 0.0f);
}

bool cullBackFaces(ZuDevice* device) {
    ZuMatrixCopy(&device->combined, &device->world);
    if (!(device->vertexFormat & ZuFormatPosition)) return true;

    uint32_t lastBit;
    ZuDeviceWalkBegin(device, &lastBit);
    const uint32_t triangleCount = device->vertexCount / 3;
    device->triangleVisible.resize(triangleCount);
    for (uint32_t i = 0; i < triangleCount; ++i) {
        ZuVector3 p[3];
        for (ZuVector3& position : p) {
            std::memcpy(&position, ZuDeviceWalkComponent(device, &lastBit, ZuFormatPosition), sizeof position);
            ZuDeviceWalkNextVertex(device, &lastBit);
            ZuVector3TransformPoint(&device->combined, &position);
        }
        device->triangleVisible[i] = isFrontFacing(&p[0], &p[1], &p[2], device);
    }
    return true;
}
