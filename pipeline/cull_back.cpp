// Back-face culling: seeds the combined matrix with the world matrix and marks each triangle facing the camera.

#include "pipeline/draw_state.h"

namespace zu {

// Decides which triangles face the camera and records it in the device's triangleVisible, which
// the frustum pass then narrows. Each indexed vertex is first placed in world space, then
// triangles look up their corners by id and are tested in groups of four or singly. The pass also
// copies the world matrix into combined, which the frustum pass multiplies by the view, so it has
// to run first.
bool isFrontFacing(const ZuVector3* p0, const ZuVector3* p1, const ZuVector3* p2, const ZuDevice* device) {
    const ZuVector3 e1{p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
    const ZuVector3 e2{p2->x - p0->x, p2->y - p0->y, p2->z - p0->z};
    const ZuVector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const ZuVector3& eye = device->cameraPosition;
    const ZuVector3 v{eye.x - p0->x, eye.y - p0->y, eye.z - p0->z};
    // Only the sign matters, so n stays unnormalised. Corners (0,0,0), (0,1,0), (1,0,0) give n =
    // (0,0,−1); an eye at (0,0,−5) gives s = 5, a front face.
    const float s = v.x * n.x + v.y * n.y + v.z * n.z;
    // Only a strictly negative s culls: ties (camera in the plane, degenerate triangles) and NaN keep it.
    return !(s < 0.0f);
}

uint32_t markFrontFaces(ZuDevice* device, const ZuDrawVertices& vertices, size_t begin, size_t end) {
    const ZuVector3* const world = vertices.world.get();
    const uint32_t* ids = vertices.ids.get() + begin * 3;
    // Neighbouring flags of a std::vector<bool> share storage, so calls running at the same time
    // need ranges whose flags share no word.
    std::vector<bool>& visible = device->triangleVisible;
    uint32_t facingAway = 0;
    size_t i = begin;
    // Bit k of a group's result belongs to triangle i + k. For triangles 0 to 9, two groups cover
    // 0 to 7 and the loop below takes 8 and 9.
    if (ZuCullingLanes && !ZuPlainPathsForced()) {
        for (; i + 4 <= end; i += 4, ids += 12) {
            const uint32_t front = frontFacingGroup(world, ids, device->cameraPosition);
            for (size_t k = 0; k < 4; ++k) {
                const bool isFront = (front >> k) & 1;
                visible[i + k] = isFront;
                facingAway += !isFront;
            }
        }
    }
    for (; i < end; ++i, ids += 3) {
        const bool front = isFrontFacing(&world[ids[0]], &world[ids[1]], &world[ids[2]], device);
        visible[i] = front;
        facingAway += !front;
    }
    return facingAway;
}

bool cullBackFaces(ZuDevice* device) {
    ZuDrawVertices& vertices = device->work->tables->vertices;
    if (device->vertexFormat & ZuFormatPosition) identityIndex(device, &vertices);
    return cullBackFaces(device, &vertices);
}

bool cullBackFaces(ZuDevice* device, ZuDrawVertices* vertices) {
    // Comes before the early returns because the frustum pass needs combined even when no triangle
    // is tested here.
    ZuMatrixCopy(&device->combined, &device->world);
    if (!(device->vertexFormat & ZuFormatPosition)) return true;
    // Leftover vertices are ignored: 8 vertices make 2 triangles, and the cursor below stops after
    // the sixth.
    const uint32_t triangleCount = device->vertexCount / 3;
    device->triangleVisible.resize(triangleCount);
    if (triangleCount == 0) return true;

    // Each vertex of the index transformed once; a triangle reads its corners' results by id.
    vertices->world.room(vertices->vertexCount + 1);
    // The null planes ask for positions alone, without frustum verdicts.
    forEachRun(device, vertices->runCount, 1, [=](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) worldPositions(&device->combined, nullptr, vertices, uint32_t(r));
    });
    device->drawStats.backFacing += sumOverRuns(device, triangleCount, 64, [=](size_t begin, size_t end) {
        return markFrontFaces(device, *vertices, begin, end);
    });
    device->nextVertex = device->vertexCursor =
        device->streamData + size_t(triangleCount) * 3 * device->vertexStride;
    return true;
}

}  // namespace zu
