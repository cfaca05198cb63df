// Frustum culling: the view step of the combined matrix, the per-draw light directions, the world-space
// frustum, and the sphere and triangle tests against its six planes.
#include <algorithm>
#include <atomic>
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

bool cullFrustum(ZuDevice* device) { return cullFrustum(device, nullptr); }

bool cullFrustum(ZuDevice* device, const ZuDrawVertices* vertices) {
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

    buildFrustum(&device->view, &device->projection, &device->frustum);
    const ZuSphereClass sphere = classifySphere(&center, radius, device->frustum.planes);
    if (sphere == ZuSphereOutside) {
        device->drawStats.outsideFrustum += device->vertexCount / 3;
        return false;
    }
    if (sphere == ZuSphereInside || !(device->vertexFormat & ZuFormatPosition)) return true;

    uint32_t lastBit;
    ZuDeviceWalkBegin(device, &lastBit);
    const uint32_t triangleCount = device->vertexCount / 3;
    if (triangleCount == 0) return true;

    // Positions are read at the offset the walk finds on the first vertex; the cursors end where the walk
    // would leave them.
    const uint8_t* const stream = device->streamData;
    const size_t positionOffset = size_t(ZuDeviceWalkComponent(device, &lastBit, ZuFormatPosition) - stream);
    const size_t stride = device->vertexStride;
    // Triangles past the set's end belong to no back-face verdict and stay unmarked.
    const uint32_t marked = uint32_t(std::min<size_t>(triangleCount, device->triangleVisible.size()));
    const ZuPlane* planes = device->frustum.planes;
    if (vertices) {
        // The back-face pass transformed each distinct vertex by the same world matrix; whether it is inside
        // is tested once, when a visible triangle first asks (0 not yet, 1 inside, 2 outside). On several
        // threads every distinct vertex is tested first, in runs, so that no two threads write one entry. The
        // table is kept from draw to draw, so it allocates nothing once it has grown.
        static thread_local std::vector<uint8_t> inside;
        inside.assign(vertices->world.size(), 0);
        uint8_t* const known = inside.data();  // the other threads reach this thread's table through it
        const ZuVector3* world = vertices->world.data();
        if (device->work->workers.count() > 1) {
            forEachRun(device, inside.size(), 1, [=](size_t begin, size_t end) {
                for (size_t id = begin; id < end; ++id) known[id] = planesInside(planes, world[id]) == 6 ? 1 : 2;
            });
        }
        // Runs of whole 64-triangle words of the set, each counting what it removes.
        std::atomic<uint32_t> outside{0};
        std::atomic<uint32_t>* const removedCount = &outside;
        const uint32_t* const ids = vertices->ids.data();
        std::vector<bool>* const visible = &device->triangleVisible;
        forEachRun(device, marked, 64, [=](size_t begin, size_t end) {
            auto isInside = [=](uint32_t id) {
                if (known[id] == 0) known[id] = planesInside(planes, world[id]) == 6 ? 1 : 2;
                return known[id] == 1;
            };
            const uint32_t* corner = ids + begin * 3;
            uint32_t removed = 0;
            for (size_t i = begin; i < end; ++i, corner += 3) {
                if (!(*visible)[i]) continue;
                const bool in = isInside(corner[0]) || isInside(corner[1]) || isInside(corner[2]);
                (*visible)[i] = in;
                removed += !in;
            }
            removedCount->fetch_add(removed, std::memory_order_relaxed);
        });
        device->drawStats.outsideFrustum += outside.load(std::memory_order_relaxed);
        device->nextVertex = device->vertexCursor = device->streamData + size_t(triangleCount) * 3 * stride;
        return true;
    }
    // Each corner tested from the stream: the plain form, which the distinct vertices' verdicts equal.
    auto inside = [&](const uint8_t* vertex) {
        ZuVector3 position;
        std::memcpy(&position, vertex + positionOffset, sizeof position);
        ZuVector3TransformPoint(&device->world, &position);
        return planesInside(planes, position) == 6;
    };
    uint32_t outside = 0;
    for (uint32_t i = 0; i < marked; ++i) {
        if (!device->triangleVisible[i]) continue;
        const uint8_t* vertex = stream + size_t(i) * 3 * stride;
        const bool in = inside(vertex) || inside(vertex + stride) || inside(vertex + 2 * stride);
        device->triangleVisible[i] = in;
        outside += !in;
    }
    device->drawStats.outsideFrustum += outside;
    device->nextVertex = device->vertexCursor = device->streamData + size_t(triangleCount) * 3 * stride;
    return true;
}

}  // namespace zu
