// The draw call: runs of whole triangles (each finds its vertices, their world positions and frustum
// verdicts, culls its triangles and makes and queues the visible ones), then the band fill, each one
// hand-over on the device's threads; and the tables they work in, which the device owns.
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
    made.used.release();
    made.made.release();
    std::vector<ZuTriangleQueue>().swap(queues);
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
    if (room() > kKeptVertices && recent < room() / 4 && pending.empty()) {
        release();
        frameNeed = need;
    }
}

void ZuDeviceTrim(ZuDevice* device) {
    if (!device) return;
    ZuDeviceFinish(device);
    device->work->tables->release();
}

bool ZuDeviceDraw(ZuDevice* device) {
    if (!device || !device->colorBits) return false;  // nothing to draw into
    device->work->workers.expect();  // the threads wake while the set-up before the first run goes on
    device->drawStats = ZuDrawStats{};
    device->work->statsPending = false;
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

    // One run of whole triangles a share: it finds its vertices, culls its triangles and makes and queues the
    // visible ones, reading only its own ids. A draw that lights each corner with lightVertex dispatches on
    // this thread alone, after the runs.
    const uint32_t runs = drawRuns(device, triangles);
    ZuTriangleQueue* const queue = beginTriangleQueue(device, &tables.nextQueue()) ? &tables.nextQueue() : nullptr;
    ZuDispatch dispatch;
    const bool dispatches =
        sphere != ZuSphereOutside && beginDispatch(device, &tables.vertices, &tables.made, queue, &dispatch);
    const bool dispatchesInRuns = dispatches && dispatch.keep;
    const bool testsCorners = culls && sphere == ZuSphereCrossing;
    const ZuVertexPass pass{deduplicatesVertices(device), culls ? &device->world : nullptr,
                            testsCorners ? device->frustum.planes : nullptr};
    ZuDrawVertices& vertices = tables.vertices;
    beginIndex(device, &vertices, pass, runs);
    if (queue && dispatchesInRuns) {
        for (uint32_t r = 0; r < runs; ++r) {
            roomInTrianglePart(queue, r, (vertices.runs[r].end - vertices.runs[r].begin) / 3);
        }
    }
    ZuRunCounts* const counts = tables.counts;
    auto run = [&](uint32_t r) {
        indexRun(device, &vertices, pass, r);
        const size_t begin = vertices.runs[r].begin / 3, end = vertices.runs[r].end / 3;
        ZuRunCounts& counted = counts[r];
        counted = ZuRunCounts{0, 0, 0};
        if (culls) counted.backFacing = markFrontFaces(device, vertices, begin, end);
        if (testsCorners) counted.outsideFrustum = markInsideFrustum(device, vertices, begin, end);
        if (dispatchesInRuns) counted.visible = dispatchTriangles(dispatch, r, r, r + 1);
    };
    if (runs == 1) {
        run(0);
    } else {
        device->work->workers.run(runs, run);
    }
    if (dispatches && !dispatchesInRuns) counts[0].visible = dispatchTriangles(dispatch, 0, 0, runs);
    bool anyVisible = false;
    for (uint32_t r = 0; r < runs; ++r) {
        device->drawStats.backFacing += counts[r].backFacing;
        device->drawStats.outsideFrustum += counts[r].outsideFrustum;
        anyVisible = anyVisible || counts[r].visible > 0;
    }
    if (sphere == ZuSphereOutside) {
        device->drawStats.outsideFrustum += triangles;
        device->nextVertex = device->vertexCursor =
            device->streamData + size_t(triangles) * 3 * device->vertexStride;
        return false;
    }
    if (dispatches) endDispatch(dispatch, dispatchesInRuns ? runs : 1, anyVisible);
    return true;
}

void ZuDeviceGetDrawStats(const ZuDevice* device, ZuDrawStats* stats) {
    if (!device || !stats) return;
    // A device whose last draw's fills wait was drawn on, so it is not a const object: finishing is allowed.
    if (device->work->statsPending) ZuDeviceFinish(const_cast<ZuDevice*>(device));
    *stats = device->drawStats;
}
