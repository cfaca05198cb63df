// The draw call: the vertex pass (the index, world positions and frustum verdicts), the triangle pass
// (back faces, frustum, dispatch) and the band fill, each one hand-over on the device's threads; and the
// tables they work in, which the device owns.
#include <algorithm>
#include <atomic>

#include "pipeline/draw_state.h"
#include "platform/memory.h"

namespace {

// Tables for fewer vertices than this are kept whatever follows: they hold about 2 MB at most, which a later
// draw would soon take again, and the allocator keeps blocks that small for the process anyway.
constexpr size_t kKeptVertices = 16384;

}  // namespace

ZuDeviceWork::ZuDeviceWork() : tables(new ZuDrawTables) {}

ZuDeviceWork::~ZuDeviceWork() {
    workers.resize(1);  // no thread runs a pass while the tables go
    const bool held = tables->room() > kKeptVertices;
    delete tables;
    if (held) ZuReturnFreedMemory();
}

void ZuDrawTables::release() {
    vertices.ids.release();
    vertices.keys.release();
    vertices.world.release();
    vertices.inside.release();
    vertices.slots.release();
    made.state.release();
    made.made.release();
    made.claimed.release();
    std::vector<ZuTrianglePart>().swap(queue.parts);
    std::vector<uint32_t>().swap(queue.bandOfRow);
    std::vector<uint64_t>().swap(queue.passed);
    queue.rows = queue.bands = 0;
    frameNeed = previousFrameNeed = 0;
    ZuReturnFreedMemory();
}

void ZuDrawTables::keepOrRelease(uint64_t frame, size_t need) {
    if (frame != frameOfNeeds) {
        previousFrameNeed = frame == frameOfNeeds + 1 ? frameNeed : 0;
        frameNeed = 0;
        frameOfNeeds = frame;
    }
    frameNeed = std::max(frameNeed, need);
    // A frame that alternates a large draw and small ones keeps the large one's room: only two frames in a
    // row whose draws all fit in a quarter of it give it back, and the draw then grows the tables anew.
    const size_t recent = std::max(frameNeed, previousFrameNeed);
    if (room() > kKeptVertices && recent < room() / 4) {
        release();
        frameNeed = need;
    }
}

void ZuDeviceTrim(ZuDevice* device) {
    if (device) device->work->tables->release();
}

bool ZuDeviceDraw(ZuDevice* device) {
    if (!device || !device->colorBits) return false;  // nothing to draw into
    device->work->workers.expect();  // the threads wake while the set-up before the first run goes on
    device->drawStats = ZuDrawStats{};
    const uint32_t triangles = device->vertexCount / 3;
    device->drawStats.triangles = triangles;
    ZuDrawTables& tables = *device->work->tables;
    tables.keepOrRelease(device->work->clears, size_t(triangles) * 3);

    const uint32_t format = device->vertexFormat;
    const bool positions = (format & ZuFormatPosition) != 0;
    ZuMatrix scratch;
    ZuSphereClass sphere = ZuSphereInside;
    const bool culls = !(format & ZuFormatPositionW);
    if (culls) {
        ZuMatrixCopy(&device->combined, &device->world);
        if (positions) device->triangleVisible.resize(triangles);
        sphere = frustumSetUp(device);  // combined: world × view
    } else {
        // Pre-transformed positions skip culling and projection; starting from the identity keeps the
        // previous draw's matrix out of this one.
        ZuMatrixIdentity(&device->combined);
    }
    if (culls && sphere != ZuSphereOutside) {
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->projection);
    }
    if (sphere != ZuSphereOutside) {
        if (device->stateBits & ZuStateProjectionWindowBit) {
            ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->projectionWindowMatrix);
        }
        ZuMatrixMultiplyInPlace(&scratch, &device->combined, &device->viewportMatrix);
    }
    if (!positions) {
        if (sphere == ZuSphereOutside) {
            device->drawStats.outsideFrustum += triangles;
            return false;
        }
        uint32_t lastBit;
        ZuDeviceWalkBegin(device, &lastBit);
        return true;
    }

    // A triangle pass that lights each corner with lightVertex runs on this thread alone; every other pass
    // is cut into the same runs.
    const uint32_t runs = drawRuns(device, triangles);
    ZuTriangleQueue* const queue = beginTriangleQueue(device, &tables.queue) ? &tables.queue : nullptr;
    ZuDispatch dispatch;
    const bool dispatches =
        sphere != ZuSphereOutside && beginDispatch(device, &tables.vertices, &tables.made, queue, runs > 1, &dispatch);
    const uint32_t triangleRuns = dispatches && !dispatch.keep ? 1 : runs;
    const bool testsCorners = culls && sphere == ZuSphereCrossing;
    const ZuVertexPass pass{deduplicatesVertices(device), culls ? &device->world : nullptr,
                            testsCorners ? device->frustum.planes : nullptr, dispatches ? &tables.made : nullptr};
    indexDrawVertices(device, &tables.vertices, pass, runs);

    // Each run of triangles starts at a multiple of 64, so that its marks write whole words of the set.
    auto bound = [&](uint32_t r) {
        const size_t at = size_t(triangles) * r / triangleRuns;
        return r == triangleRuns ? size_t(triangles) : at - at % 64;
    };
    if (queue && dispatches) {
        for (uint32_t run = 0; run < triangleRuns; ++run) roomInTrianglePart(queue, run, bound(run + 1) - bound(run));
    }
    ZuRunCounts* const counts = tables.counts;
    const ZuDrawVertices& vertices = tables.vertices;
    auto triangleRun = [&](uint32_t run) {
        const size_t begin = bound(run), end = bound(run + 1);
        ZuRunCounts& counted = counts[run];
        counted = ZuRunCounts{0, 0, 0};
        if (culls) counted.backFacing = markFrontFaces(device, vertices, begin, end);
        if (testsCorners) counted.outsideFrustum = markInsideFrustum(device, vertices, begin, end);
        if (dispatches) counted.visible = dispatchTriangles(dispatch, run, begin, end);
    };
    if (triangleRuns == 1) {
        triangleRun(0);
    } else {
        device->work->workers.run(triangleRuns, triangleRun);
    }
    bool anyVisible = false;
    for (uint32_t run = 0; run < triangleRuns; ++run) {
        device->drawStats.backFacing += counts[run].backFacing;
        device->drawStats.outsideFrustum += counts[run].outsideFrustum;
        anyVisible = anyVisible || counts[run].visible > 0;
    }
    if (sphere == ZuSphereOutside) {
        device->drawStats.outsideFrustum += triangles;
        device->nextVertex = device->vertexCursor =
            device->streamData + size_t(triangles) * 3 * device->vertexStride;
        return false;
    }
    if (dispatches) {
        endDispatch(dispatch, triangleRuns, anyVisible);
    }
    return true;
}

void ZuDeviceGetDrawStats(const ZuDevice* device, ZuDrawStats* stats) {
    if (device && stats) *stats = device->drawStats;
}
