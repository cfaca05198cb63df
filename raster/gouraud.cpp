// Gouraud rasterizer: colour interpolated in 16.16 across the triangle, no depth.
#include <cstddef>

#include "device/device.h"
#include "raster/edge_walk.h"
#include "raster/raster.h"

namespace {

ZuSpanEnd spanEnd(const ZuColorEdge& e) { return ZuSpanEnd{edgeX(e), edgeColor(e)}; }

}  // namespace

void fillGouraudTriangle(ZuDevice* device, const ZuScreenVertex* p0, const ZuScreenVertex* p1,
                         const ZuScreenVertex* p2) {
    sortByRow(&p0, &p1, &p2);
    if (p0->y == p1->y) {
        fillGouraudFlatTop(device, p0, p1, p2);
        return;
    }
    if (p1->y == p2->y) {
        fillGouraudFlatBottom(device, p0, p1, p2);
        return;
    }
    const ZuScreenVertex split = splitVertex(*p0, *p1, *p2);
    fillGouraudFlatBottom(device, p0, p1, &split);
    // Row p1.y is drawn by both halves; the flat-top half lands last and decides it.
    fillGouraudFlatTop(device, &split, p1, p2);
}

void fillGouraudFlatBottom(ZuDevice* device, const ZuScreenVertex* apex, const ZuScreenVertex* b1,
                           const ZuScreenVertex* b2) {
    if (apex->y == b1->y || apex->y == b2->y) return;
    const int64_t rows = int64_t(b1->y) - apex->y;
    if (rows < 0) return;
    ZuColorEdge edge1 = makeColorEdge(*apex, *b1, rows);
    ZuColorEdge edge2 = makeColorEdge(*apex, *b2, rows);
    walkRows(device->height, apex->y, b1->y, edge1, edge2,
             [device](int32_t y, const ZuColorEdge& first, const ZuColorEdge& second) {
                 const ZuSpanEnd a = spanEnd(first), b = spanEnd(second);
                 fillGouraudSpan(device, y, &a, &b);
             });
}

void fillGouraudFlatTop(ZuDevice* device, const ZuScreenVertex* a, const ZuScreenVertex* b,
                        const ZuScreenVertex* bottom) {
    if (b->y == bottom->y || a->y == bottom->y) return;
    const int64_t rows = int64_t(bottom->y) - b->y;
    if (rows < 0) return;
    ZuColorEdge edgeA = makeColorEdge(*a, *bottom, rows);
    ZuColorEdge edgeB = makeColorEdge(*b, *bottom, rows);
    walkRows(device->height, b->y, bottom->y, edgeB, edgeA,
             [device](int32_t y, const ZuColorEdge& first, const ZuColorEdge& second) {
                 const ZuSpanEnd e1 = spanEnd(first), e2 = spanEnd(second);
                 fillGouraudSpan(device, y, &e1, &e2);
             });
}

void fillGouraudSpan(ZuDevice* device, int32_t y, const ZuSpanEnd* first, const ZuSpanEnd* second) {
    if (y < 0 || y >= device->height) return;
    const ZuSpanEnd* left = first;
    const ZuSpanEnd* right = second;
    if (first->x > second->x) {
        left = second;
        right = first;
    }
    // The ends keep their colours through the clip: the whole ramp is laid over the visible part.
    const int32_t leftX = left->x < 0 ? 0 : left->x;
    const int32_t rightX = right->x >= device->width ? device->width - 1 : right->x;
    if (leftX > rightX) return;
    const int32_t n = rightX - leftX;
    ZuStep16 red = ZuStep16Make(colorChannel(left->color, 0), colorChannel(right->color, 0), n);
    ZuStep16 green = ZuStep16Make(colorChannel(left->color, 8), colorChannel(right->color, 8), n);
    ZuStep16 blue = ZuStep16Make(colorChannel(left->color, 16), colorChannel(right->color, 16), n);

    uint8_t* p = device->colorBits + size_t(y) * size_t(device->pitch) + 3 * size_t(leftX);
    for (int32_t i = 0; i <= n; ++i, p += 3) {
        p[0] = uint8_t(ZuStep16Value(blue));
        p[1] = uint8_t(ZuStep16Value(green));
        p[2] = uint8_t(ZuStep16Value(red));
        ZuStep16Advance(blue);
        ZuStep16Advance(green);
        ZuStep16Advance(red);
    }
}
