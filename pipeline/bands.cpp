// A draw on several threads: the dispatch queues its screen triangles in draw order, each filed under the
// row bands it touches; then the threads fill the bands, each band's rows of its triangles in draw order. Bands
// are disjoint rows, so each pixel is written by one thread in the order one thread would write it, and a
// fill limited to a band draws exactly those rows of the whole fill. With the fills deferred, the queues of
// several draws and a clear wait and are done in one hand-over, each band its clear and then every draw's
// triangles in draw order.
#include <algorithm>
#include <mutex>
#include <utility>

#include "pipeline/draw_state.h"
#include "raster/textured_plan.h"

namespace zu {

bool beginTriangleQueue(ZuDevice* device, ZuTriangleQueue* queue) {
    const uint32_t threads = device->work->workers.count();
    if (threads <= 1 || device->height <= 0) return false;
    const uint32_t rows = uint32_t(device->height);
    const uint32_t bands = ZuFrameBands(rows, threads);
    if (queue->rows != rows || queue->bands != bands) {
        queue->rows = rows;
        queue->bands = bands;
        queue->bandOfRow.resize(rows);
        for (uint32_t band = 0; band < bands; ++band) {
            uint32_t begin, end;
            ZuBandRows(rows, band, bands, &begin, &end);
            for (uint32_t y = begin; y < end; ++y) queue->bandOfRow[y] = band;
        }
    }
    const uint32_t parts = threads * 4;
    if (queue->parts.size() < parts) queue->parts.resize(parts);
    queue->partCount = parts;
    queue->partsUsed = 0;
    return true;
}

void roomInTrianglePart(ZuTriangleQueue* queue, uint32_t part, size_t triangles) {
    ZuTrianglePart& p = queue->parts[part];
    if (p.bins.size() < queue->bands) p.bins.resize(queue->bands);
    p.triangles.reserve(triangles);
}

void clearTrianglePart(ZuTriangleQueue* queue, uint32_t part) {
    ZuTrianglePart& p = queue->parts[part];
    p.triangles.clear();
    p.stats = ZuDrawStats{};
    if (p.bins.size() < queue->bands) p.bins.resize(queue->bands);
    for (uint32_t band = 0; band < queue->bands; ++band) p.bins[band].clear();
}

void queueTriangle(const ZuTriangleSink& sink, bool textured, const ZuScreenVertex* a, const ZuScreenVertex* b,
                   const ZuScreenVertex* c) {
    const ZuTriangleQueue& queue = *sink.queue;
    ZuTrianglePart& part = sink.queue->parts[sink.part];
    // A fill draws rows between its top and bottom corners only, and only those on the buffer.
    int32_t top = a->y, bottom = a->y;
    for (const ZuScreenVertex* v : {b, c}) {
        top = v->y < top ? v->y : top;
        bottom = v->y > bottom ? v->y : bottom;
    }
    if (bottom < 0 || top >= int32_t(queue.rows)) return;
    if (top < 0) top = 0;
    if (bottom >= int32_t(queue.rows)) bottom = int32_t(queue.rows) - 1;
    const uint32_t index = uint32_t(part.triangles.size());
    part.triangles.push_back(ZuQueuedTriangle{{*a, *b, *c}, textured});
    const uint32_t last = queue.bandOfRow[uint32_t(bottom)];
    for (uint32_t band = queue.bandOfRow[uint32_t(top)]; band <= last; ++band) part.bins[band].push_back(index);
}

namespace {

// The devices whose pending fills sample a texture, one entry a device and texture, for the texture's
// destruction and reloads (which know no device). Made once and never freed, so a device destroyed during
// the program's exit still finds it.
struct PendingTextures {
    std::mutex mutex;
    std::vector<std::pair<ZuDevice*, const ZuTexture*>> entries;
};
PendingTextures& pendingTextures() {
    static PendingTextures* const registry = new PendingTextures;
    return *registry;
}

// Notes that device's pending fills sample texture.
void notePendingTexture(ZuDevice* device, ZuDrawTables& tables, const ZuTexture* texture) {
    if (!texture) return;
    for (const ZuTexture* t : tables.pendingTextures) {
        if (t == texture) return;
    }
    tables.pendingTextures.push_back(texture);
    PendingTextures& registry = pendingTextures();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries.emplace_back(device, texture);
}

// Empties the pending list and takes the device's entries out of the registry.
void forgetPending(ZuDevice* device) {
    ZuDeviceWork& work = *device->work;
    ZuDrawTables& tables = *work.tables;
    tables.pending.clear();
    tables.pendingTriangles = 0;
    tables.partlySettled = false;
    work.clearPending = false;
    work.statsPending = false;
    if (tables.pendingTextures.empty()) return;
    tables.pendingTextures.clear();
    PendingTextures& registry = pendingTextures();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto& entries = registry.entries;
    auto ofDevice = [device](const std::pair<ZuDevice*, const ZuTexture*>& e) { return e.first == device; };
    entries.erase(std::remove_if(entries.begin(), entries.end(), ofDevice), entries.end());
}

// Does band b's pending steps from step `from` on: the waiting clear (step 0, when one waits) and then the
// pending draws' fills, in order; the last draw's pixels that passed the depth test are kept for its
// statistics.
void runBandSteps(ZuDevice* device, uint32_t b, uint32_t bands, uint32_t from) {
    ZuDeviceWork& work = *device->work;
    ZuDrawTables& tables = *work.tables;
    uint32_t first, end;
    ZuBandRows(uint32_t(device->height), b, bands, &first, &end);
    const uint32_t clearSteps = work.clearPending ? 1 : 0;
    if (from < clearSteps) ZuDeviceClearRows(device, first, end, work.clearValue);
    const size_t draws = tables.pending.size();
    for (size_t k = from > clearSteps ? from - clearSteps : 0; k < draws; ++k) {
        const uint64_t passed = fillQueueBand(device, tables.queues[k], tables.pending[k].plan, b);
        if (k + 1 == draws) tables.queues[k].passed[b] = passed;
    }
}

// The steps a band has when nothing of them is done.
uint32_t pendingSteps(const ZuDevice* device) {
    return (device->work->clearPending ? 1 : 0) + uint32_t(device->work->tables->pending.size());
}

}  // namespace

uint64_t fillQueueBand(ZuDevice* device, const ZuTriangleQueue& queue, const ZuTexturedPlan& plan, uint32_t band) {
    uint32_t begin, end;
    ZuBandRows(queue.rows, band, queue.bands, &begin, &end);
    const ZuRowBand rows{int32_t(begin), int32_t(end)};
    uint64_t passed = 0;
    // The parts hold consecutive runs of the draw's triangles, first run first.
    for (uint32_t p = 0; p < queue.partsUsed; ++p) {
        const ZuTrianglePart& part = queue.parts[p];
        for (const uint32_t index : part.bins[band]) {
            const ZuQueuedTriangle& t = part.triangles[index];
            if (t.textured) {
                passed += fillTexturedTriangle(device, plan, &t.corner[0], &t.corner[1], &t.corner[2], rows);
            } else {
                fillGouraudTriangle(device, &t.corner[0], &t.corner[1], &t.corner[2], rows);
            }
        }
    }
    return passed;
}

void drawQueuedTriangles(ZuDevice* device, ZuTriangleQueue* queue) {
    size_t triangles = 0;
    for (uint32_t p = 0; p < queue->partsUsed; ++p) triangles += queue->parts[p].triangles.size();
    if (triangles == 0) return;
    ZuDrawTables& tables = *device->work->tables;
    if (device->work->deferred) {
        // The queue is the one after the pending draws' (ZuDrawTables::nextQueue), and is kept as theirs.
        queue->passed.assign(queue->bands, 0);
        tables.pending.push_back(ZuPendingDraw{texturedDrawPlan(device)});
        tables.pendingTriangles += triangles;
        device->work->statsPending = true;
        notePendingTexture(device, tables, tables.pending.back().plan.texture.texture);
        if (tables.pending.size() >= ZuMaxPendingDraws || tables.pendingTriangles > ZuMaxPendingTriangles) {
            ZuDeviceRunPending(device, nullptr, nullptr);
        }
        return;
    }
    // Each band counts the pixels that passed the depth test in its own slot, summed once all are done.
    queue->passed.assign(queue->bands, 0);
    const ZuTexturedPlan plan = texturedDrawPlan(device);  // the device's part, the same for every band
    auto fillBand = [device, queue, &plan](uint32_t band) {
        queue->passed[band] = fillQueueBand(device, *queue, plan, band);
    };
    device->work->workers.run(queue->bands, fillBand);
    for (const uint64_t passed : queue->passed) device->drawStats.depthPassed += passed;
}

}  // namespace zu

bool ZuDevicePending(const ZuDevice* device) {
    return device->work->clearPending || !device->work->tables->pending.empty();
}

void ZuDeviceRunPending(ZuDevice* device, void (*then)(void* context, int32_t first, int32_t end), void* context) {
    ZuDeviceWork& work = *device->work;
    ZuDrawTables& tables = *work.tables;
    const uint32_t rows = uint32_t(device->height);
    const uint32_t bands = ZuFrameBands(rows, work.workers.count());
    const size_t draws = tables.pending.size();
    const uint32_t steps = pendingSteps(device);
    const uint32_t* const done = tables.partlySettled ? tables.bandDone.data() : nullptr;
    // The queues were cut into the same bands: the thread count has not changed while they waited.
    auto band = [&](uint32_t b) {
        const uint32_t from = done ? done[b] : 0;
        if (from < steps) runBandSteps(device, b, bands, from);
        if (then) {
            uint32_t first, end;
            ZuBandRows(rows, b, bands, &first, &end);
            if (first < end) then(context, int32_t(first), int32_t(end));
        }
    };
    work.workers.run(bands, band);
    if (work.statsPending) {
        for (const uint64_t passed : tables.queues[draws - 1].passed) device->drawStats.depthPassed += passed;
    }
    forgetPending(device);
}

void ZuDeviceSettleRows(ZuDevice* device, int32_t first, int32_t end) {
    if (!ZuDevicePending(device)) return;
    ZuDrawTables& tables = *device->work->tables;
    const uint32_t rows = uint32_t(device->height);
    const uint32_t bands = ZuFrameBands(rows, device->work->workers.count());
    if (!tables.partlySettled) {
        tables.bandDone.assign(bands, 0);
        tables.partlySettled = true;
    }
    const uint32_t steps = pendingSteps(device);
    for (uint32_t b = 0; b < bands; ++b) {
        uint32_t bandFirst, bandEnd;
        ZuBandRows(rows, b, bands, &bandFirst, &bandEnd);
        if (int64_t(bandEnd) <= first || int64_t(bandFirst) >= end || tables.bandDone[b] == steps) continue;
        runBandSteps(device, b, bands, tables.bandDone[b]);
        tables.bandDone[b] = steps;
    }
}

void ZuDeviceDropPending(ZuDevice* device) {
    if (ZuDevicePending(device)) forgetPending(device);
}

void ZuFinishFillsReading(const ZuTexture* texture) {
    if (!texture) return;
    std::vector<ZuDevice*> devices;
    {
        PendingTextures& registry = pendingTextures();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const auto& entry : registry.entries) {
            if (entry.second == texture) devices.push_back(entry.first);
        }
    }
    for (ZuDevice* device : devices) ZuDeviceFinish(device);
}

void ZuDeviceSetDeferredFills(ZuDevice* device, bool deferred) {
    if (!device) return;
    if (!deferred) ZuDeviceFinish(device);
    device->work->deferred = deferred;
}

void ZuDeviceFinish(ZuDevice* device) {
    if (device && ZuDevicePending(device)) ZuDeviceRunPending(device, nullptr, nullptr);
}
