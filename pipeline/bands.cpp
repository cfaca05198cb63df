// A draw on several threads: the dispatch queues its screen triangles in draw order, each filed under the
// row bands it touches; then every thread fills its bands' rows of their triangles, in draw order. Bands
// are disjoint rows, so each pixel is written by one thread in the order one thread would write it, and a
// fill limited to a band draws exactly those rows of the whole fill.
#include "pipeline/draw_state.h"

bool beginTriangleQueue(ZuDevice* device, ZuTriangleQueue* queue) {
    const uint32_t shares = device->workers.count();
    if (shares <= 1 || device->height <= 0) return false;
    const uint32_t rows = uint32_t(device->height);
    const uint32_t bands = ZuFrameBands(rows, shares);
    if (queue->rows != rows || queue->bands != bands) {
        queue->rows = rows;
        queue->bands = bands;
        queue->bandOfRow.resize(rows);
        for (uint32_t band = 0; band < bands; ++band) {
            uint32_t begin, end;
            ZuBandRows(rows, band, bands, &begin, &end);
            for (uint32_t y = begin; y < end; ++y) queue->bandOfRow[y] = band;
        }
        if (queue->bins.size() < bands) queue->bins.resize(bands);
    }
    queue->triangles.clear();
    for (uint32_t band = 0; band < bands; ++band) queue->bins[band].clear();
    return true;
}

void queueTriangle(ZuTriangleQueue* queue, bool textured, const ZuScreenVertex* a, const ZuScreenVertex* b,
                   const ZuScreenVertex* c) {
    // A fill draws rows between its top and bottom corners only, and only those on the buffer.
    int32_t top = a->y, bottom = a->y;
    for (const ZuScreenVertex* v : {b, c}) {
        top = v->y < top ? v->y : top;
        bottom = v->y > bottom ? v->y : bottom;
    }
    if (bottom < 0 || top >= int32_t(queue->rows)) return;
    if (top < 0) top = 0;
    if (bottom >= int32_t(queue->rows)) bottom = int32_t(queue->rows) - 1;
    const uint32_t index = uint32_t(queue->triangles.size());
    queue->triangles.push_back(ZuQueuedTriangle{{*a, *b, *c}, textured});
    const uint32_t last = queue->bandOfRow[uint32_t(bottom)];
    for (uint32_t band = queue->bandOfRow[uint32_t(top)]; band <= last; ++band) queue->bins[band].push_back(index);
}

void drawQueuedTriangles(ZuDevice* device, ZuTriangleQueue* queue) {
    if (queue->triangles.empty()) return;
    // Each share counts the pixels that passed the depth test in its own slot, summed once all are done.
    uint64_t passed[ZuMaxThreads] = {};
    auto fillBands = [device, queue, &passed](uint32_t share, uint32_t shares) {
        uint64_t sharePassed = 0;
        for (uint32_t band = share; band < queue->bands; band += shares) {
            uint32_t begin, end;
            ZuBandRows(queue->rows, band, queue->bands, &begin, &end);
            const ZuRowBand rows{int32_t(begin), int32_t(end)};
            for (const uint32_t index : queue->bins[band]) {
                const ZuQueuedTriangle& t = queue->triangles[index];
                if (t.textured) {
                    sharePassed += fillTexturedTriangle(device, &t.corner[0], &t.corner[1], &t.corner[2], rows);
                } else {
                    fillGouraudTriangle(device, &t.corner[0], &t.corner[1], &t.corner[2], rows);
                }
            }
        }
        passed[share] = sharePassed;
    };
    device->workers.run(fillBands);
    for (uint32_t share = 0; share < device->workers.count(); ++share) device->drawStats.depthPassed += passed[share];
}
