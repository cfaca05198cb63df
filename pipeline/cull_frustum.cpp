// Frustum culling: the view step of the combined matrix, the per-draw light directions, the world-space
// frustum, and the sphere and triangle tests against its six planes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pipeline/draw_state.h"

namespace zu {

namespace {

// The view volume's corners in normalised device space, x and y from −1 to 1, depth from 0 to 1.
const ZuVector3 kDeviceCorners[8] = {
    {-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 1.0f}, {-1.0f, -1.0f, 1.0f},
    {-1.0f, 1.0f, 0.0f},  {1.0f, 1.0f, 0.0f},  {1.0f, 1.0f, 1.0f},  {-1.0f, 1.0f, 1.0f},
};

// Corners P, Q, O of each plane: top, bottom, near, far, left, right.
const int kPlaneCorners[6][3] = {{6, 7, 4}, {2, 1, 0}, {5, 4, 0}, {7, 6, 2}, {7, 3, 0}, {6, 5, 1}};

// Row lengths of a rotation come out of float rounding a few ulps from 1; only a factor beyond that is a scale.
constexpr float kUnitScaleTolerance = 1e-5f;

inline float signedDistance(const ZuPlane& plane, const ZuVector3& p) {
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

int planesInside(const ZuPlane* planes, const ZuVector3& p) {
    int count = 0;
    for (int i = 0; i < 6; ++i) {
        if (signedDistance(planes[i], p) < 0.0f) ++count;
    }
    return count;
}

}  // namespace

float worldSphereRadius(const ZuMatrix* world, float radius) {
    float longest = 0.0f;
    for (int r = 0; r < 3; ++r) {
        const float* row = &world->m[4 * r];
        const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        if (length > longest) longest = length;
    }
    // A shrinking matrix keeps the measured radius: the sphere then only encloses the object more loosely.
    if (longest > 1.0f + kUnitScaleTolerance) return radius * longest;
    return radius;
}

ZuPlane planeFromPoints(const ZuVector3* p, const ZuVector3* q, const ZuVector3* o) {
    const ZuVector3 u{q->x - o->x, q->y - o->y, q->z - o->z};
    const ZuVector3 v{p->x - o->x, p->y - o->y, p->z - o->z};
    ZuVector3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float r = 1.0f / length;
    n.x *= r;
    n.y *= r;
    n.z *= r;
    const float dot = n.x * o->x + n.y * o->y + n.z * o->z;
    return ZuPlane{n.x, n.y, n.z, -dot};
}

void buildFrustum(const ZuMatrix* view, const ZuMatrix* projection, ZuFrustum* frustum) {
    ZuMatrix viewProjection, toWorld;
    ZuMatrixMultiply(&viewProjection, view, projection);
    ZuMatrixInverse(&toWorld, &viewProjection);
    for (int i = 0; i < 8; ++i) {
        frustum->corners[i] = kDeviceCorners[i];
        ZuVector3TransformPoint(&toWorld, &frustum->corners[i]);
    }
    for (int i = 0; i < 6; ++i) {
        const ZuVector3* c = frustum->corners;
        frustum->planes[i] =
            planeFromPoints(&c[kPlaneCorners[i][0]], &c[kPlaneCorners[i][1]], &c[kPlaneCorners[i][2]]);
    }
}

bool sphereCrossesPlane(const ZuPlane* plane, const ZuVector3* center, float radius) {
    const float normalLength = std::sqrt(plane->a * plane->a + plane->b * plane->b + plane->c * plane->c);
    const float distance = std::fabs(signedDistance(*plane, *center)) / normalLength;
    return distance < radius;  // NaN never crosses
}

ZuSphereClass classifySphere(const ZuVector3* center, float radius, const ZuPlane* planes) {
    for (int i = 0; i < 6; ++i) {
        if (sphereCrossesPlane(&planes[i], center, radius)) return ZuSphereCrossing;
    }
    return planesInside(planes, *center) == 6 ? ZuSphereInside : ZuSphereOutside;
}

bool triangleInFrustum(const ZuPlane* planes, const ZuVector3* p0, const ZuVector3* p1, const ZuVector3* p2) {
    return planesInside(planes, *p0) == 6 || planesInside(planes, *p1) == 6 || planesInside(planes, *p2) == 6;
}

void worldPositions(const ZuMatrix* world, const ZuPlane* planes, ZuDrawVertices* vertices, uint32_t r) {
    const ZuIndexRun& run = vertices->runs[r];
    const ZuMemoKey* const keys = vertices->keys.get();
    ZuVector3* const positions = vertices->world.get();
    uint8_t* const inside = vertices->inside.get();
    const size_t end = run.begin + run.distinct;
    size_t id = run.begin;
    if (ZuCullingLanes && !ZuPlainPathsForced()) {
        for (; id + 4 <= end; id += 4) worldPositionGroup(world, planes, keys, id, positions, inside);
    }
    const size_t rest = id;
    for (; id < end; ++id) {
        positions[id] = keys[id].position;
        ZuVector3TransformPoint(world, &positions[id]);
    }
    if (!planes) return;
    for (id = rest; id < end; ++id) inside[id] = planesInside(planes, positions[id]) == 6 ? 1 : 0;
}

ZuSphereClass frustumSetUp(ZuDevice* device) {
    ZuMatrix scratch;
    ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->view);

    // The object's origin in world space; the sphere grows with the world matrix's largest axis scale.
    ZuVector3 center{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    if (ZuVertexBuffer* buffer = device->streamBuffer) {
        buffer->sphereCenter = center;
        ZuVector3TransformPoint(&device->world, &buffer->sphereCenter);
        center = buffer->sphereCenter;
        radius = worldSphereRadius(&device->world, buffer->sphereRadius);
    } else {
        ZuVector3TransformPoint(&device->world, &center);
    }

    uint32_t lighting = 0;
    ZuDeviceGetRenderState(device, ZuRsLighting, &lighting);
    if (lighting) {
        for (auto& entry : device->lights) {
            ZuLightEntry& light = entry.second;
            if (!light.enabled) continue;
            light.light.direction =
                ZuVector3{-light.directionAsSet.x, -light.directionAsSet.y, -light.directionAsSet.z};
        }
    }

    // The frustum depends on the view and projection alone: kept from the last draw while their bytes (and
    // the frustum written then) are unchanged, as over the draws of a frame.
    ZuFrustumMemo& memo = device->work->tables->frustumMemo;
    if (!memo.valid || std::memcmp(&memo.view, &device->view, sizeof memo.view) != 0 ||
        std::memcmp(&memo.projection, &device->projection, sizeof memo.projection) != 0 ||
        std::memcmp(&memo.frustum, &device->frustum, sizeof memo.frustum) != 0) {
        buildFrustum(&device->view, &device->projection, &device->frustum);
        memo = ZuFrustumMemo{device->view, device->projection, device->frustum, true};
    }
    return classifySphere(&center, radius, device->frustum.planes);
}

uint32_t markInsideFrustum(ZuDevice* device, const ZuDrawVertices& vertices, size_t begin, size_t end) {
    // Triangles past the set's end belong to no back-face verdict and stay unmarked.
    std::vector<bool>& visible = device->triangleVisible;
    if (end > visible.size()) end = visible.size();
    const uint8_t* const inside = vertices.inside.get();
    const uint32_t* corner = vertices.ids.get() + begin * 3;
    uint32_t removed = 0;
    for (size_t i = begin; i < end; ++i, corner += 3) {
        if (!visible[i]) continue;
        const bool in = inside[corner[0]] || inside[corner[1]] || inside[corner[2]];
        visible[i] = in;
        removed += !in;
    }
    return removed;
}

bool cullFrustum(ZuDevice* device) {
    ZuDrawVertices& vertices = device->work->tables->vertices;
    if (device->vertexFormat & ZuFormatPosition) identityIndex(device, &vertices);
    return cullFrustum(device, &vertices);
}

bool cullFrustum(ZuDevice* device, ZuDrawVertices* vertices) {
    const ZuSphereClass sphere = frustumSetUp(device);
    if (sphere == ZuSphereOutside) {
        device->drawStats.outsideFrustum += device->vertexCount / 3;
        return false;
    }
    if (sphere == ZuSphereInside || !(device->vertexFormat & ZuFormatPosition)) return true;
    const uint32_t triangleCount = device->vertexCount / 3;
    if (triangleCount == 0) return true;

    // Each vertex of the index placed in world space and tested once; a triangle reads its corners' verdicts.
    vertices->world.room(vertices->vertexCount + 1);
    vertices->inside.room(vertices->vertexCount);
    const ZuPlane* const planes = device->frustum.planes;
    forEachRun(device, vertices->runCount, 1, [=](size_t begin, size_t end) {
        for (size_t r = begin; r < end; ++r) worldPositions(&device->world, planes, vertices, uint32_t(r));
    });
    device->drawStats.outsideFrustum += sumOverRuns(device, triangleCount, 64, [=](size_t begin, size_t end) {
        return markInsideFrustum(device, *vertices, begin, end);
    });
    device->nextVertex = device->vertexCursor =
        device->streamData + size_t(triangleCount) * 3 * device->vertexStride;
    return true;
}

}  // namespace zu
