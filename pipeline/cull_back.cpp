// Back-face culling: seeds the combined matrix with the world matrix and marks each triangle facing the camera.
#include <atomic>
#include <cstring>

#include "pipeline/draw_state.h"

namespace zu {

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

bool cullBackFaces(ZuDevice* device) { return cullBackFaces(device, nullptr); }

bool cullBackFaces(ZuDevice* device, ZuDrawVertices* vertices) {
    ZuMatrixCopy(&device->combined, &device->world);
    if (!(device->vertexFormat & ZuFormatPosition)) return true;

    uint32_t lastBit;
    ZuDeviceWalkBegin(device, &lastBit);
    const uint32_t triangleCount = device->vertexCount / 3;
    device->triangleVisible.resize(triangleCount);
    if (triangleCount == 0) return true;

    // Every vertex has its position at the offset the walk finds on the first; the cursors end where the
    // walk would leave them.
    const uint8_t* const stream = device->streamData;
    const size_t positionOffset = size_t(ZuDeviceWalkComponent(device, &lastBit, ZuFormatPosition) - stream);
    const size_t stride = device->vertexStride;
    if (vertices) {
        // Each distinct vertex transformed once; a triangle reads its corners' results by id.
        const size_t distinct = vertices->keys.size();
        vertices->world.resize(distinct);
        ZuVector3* world = vertices->world.data();
        const ZuMemoKey* keys = vertices->keys.data();
        forEachRun(device, distinct, 1, [=](size_t begin, size_t end) {
            for (size_t id = begin; id < end; ++id) {
                world[id] = keys[id].position;
                ZuVector3TransformPoint(&device->combined, &world[id]);
            }
        });
        // Runs of whole 64-triangle words of the set, each counting its back faces.
        std::atomic<uint32_t> backFacing{0};
        std::atomic<uint32_t>* const backFacingCount = &backFacing;
        const uint32_t* const corners = vertices->ids.data();
        std::vector<bool>* const visible = &device->triangleVisible;
        forEachRun(device, triangleCount, 64, [=](size_t begin, size_t end) {
            const uint32_t* ids = corners + begin * 3;
            uint32_t facingAway = 0;
            for (size_t i = begin; i < end; ++i, ids += 3) {
                const bool front = isFrontFacing(&world[ids[0]], &world[ids[1]], &world[ids[2]], device);
                (*visible)[i] = front;
                facingAway += !front;
            }
            backFacingCount->fetch_add(facingAway, std::memory_order_relaxed);
        });
        device->drawStats.backFacing += backFacing.load(std::memory_order_relaxed);
        device->nextVertex = device->vertexCursor = device->streamData + size_t(triangleCount) * 3 * stride;
        return true;
    }
    // Each corner transformed from the stream: the plain form, which the distinct vertices' results equal.
    uint32_t backFacing = 0;
    for (uint32_t i = 0; i < triangleCount; ++i) {
        ZuVector3 p[3];
        for (int k = 0; k < 3; ++k) {
            ZuVector3& position = p[k];
            std::memcpy(&position, stream + (size_t(i) * 3 + size_t(k)) * stride + positionOffset,
                        sizeof position);
            ZuVector3TransformPoint(&device->combined, &position);
        }
        const bool front = isFrontFacing(&p[0], &p[1], &p[2], device);
        device->triangleVisible[i] = front;
        backFacing += !front;
    }
    device->drawStats.backFacing += backFacing;
    device->nextVertex = device->vertexCursor = device->streamData + size_t(triangleCount) * 3 * stride;
    return true;
}

}  // namespace zu
