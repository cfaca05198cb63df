// A draw on several threads: the dispatch queues its screen triangles in draw order, each filed under the
// row bands it touches; then the threads fill the bands, each band's rows of its triangles in draw order. Bands
// are disjoint rows, so each pixel is written by one thread in the order one thread would write it, and a
// fill limited to a band draws exactly those rows of the whole fill.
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

void drawQueuedTriangles(ZuDevice* device, ZuTriangleQueue* queue) {
    bool any = false;
    for (uint32_t p = 0; p < queue->partsUsed; ++p) any = any || !queue->parts[p].triangles.empty();
    if (!any) return;
    // Each band counts the pixels that passed the depth test in its own slot, summed once all are done.
    queue->passed.assign(queue->bands, 0);
    const ZuTexturedPlan plan = texturedDrawPlan(device);  // the device's part, the same for every band
    auto fillBand = [device, queue, &plan](uint32_t band) {
        uint32_t begin, end;
        ZuBandRows(queue->rows, band, queue->bands, &begin, &end);
        const ZuRowBand rows{int32_t(begin), int32_t(end)};
        uint64_t passed = 0;
        // The parts hold consecutive runs of the draw's triangles, first run first.
        for (uint32_t p = 0; p < queue->partsUsed; ++p) {
            const ZuTrianglePart& part = queue->parts[p];
            for (const uint32_t index : part.bins[band]) {
                const ZuQueuedTriangle& t = part.triangles[index];
                if (t.textured) {
                    passed += fillTexturedTriangle(device, plan, &t.corner[0], &t.corner[1], &t.corner[2], rows);
                } else {
                    fillGouraudTriangle(device, &t.corner[0], &t.corner[1], &t.corner[2], rows);
                }
            }
        }
        queue->passed[band] = passed;
    };
    device->work->workers.run(queue->bands, fillBand);
    for (const uint64_t passed : queue->passed) device->drawStats.depthPassed += passed;
}

}  // namespace zu
