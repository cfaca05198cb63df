// Gouraud rasterizer: colour interpolated in 16.16 across the triangle, no depth.
#include <cstddef>

#include "device/device.h"
#include "raster/edge_walk.h"
#include "raster/raster.h"

namespace zu {

namespace {

ZuSpanEnd spanEnd(const ZuColorEdge& e) { return ZuSpanEnd{edgeX(e), edgeColor(e)}; }

// The rows of one half inside the band.
void fillHalf(ZuDevice* device, ZuSteps form, ZuRowBand band, const ZuTriangleHalf& half) {
    // One row count serves both edges, so they stay in step; a half for which halfRows returns
    // false draws nothing.
    int64_t rows;
    if (!halfRows(half, &rows)) return;
    // The steps come from the half's full row count, not the band's, so a band shows the same
    // colours as the whole fill.
    ZuColorEdge first = makeColorEdge(form, *half.firstFrom, *half.firstTo, rows);
    ZuColorEdge second = makeColorEdge(form, *half.secondFrom, *half.secondTo, rows);
    walkRows(band, half.firstFrom->y, half.firstTo->y, first, second,
             [device](int32_t y, const ZuColorEdge& a, const ZuColorEdge& b) {
                 // The two ends come in no left-to-right order; fillGouraudSpan sorts them.
                 const ZuSpanEnd e1 = spanEnd(a), e2 = spanEnd(b);
                 fillGouraudSpan(device, y, &e1, &e2);
             });
}

}  // namespace

void fillGouraudTriangle(ZuDevice* device, const ZuScreenVertex* p0, const ZuScreenVertex* p1,
                         const ZuScreenVertex* p2, ZuRowBand rows) {
    const ZuSteps form = chosenSteps();
    ZuScreenVertex split;
    ZuTriangleHalf halves[2];
    // The halves point at their vertices, so split must live until the loop below is done.
    const int count = triangleHalves(form, p0, p1, p2, false, &split, halves);
    const ZuRowBand band = bandOnBuffer(rows, device->height);
    for (int i = 0; i < count; ++i) fillHalf(device, form, band, halves[i]);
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
    // A span wholly off one side ends up crossed: at width 100, columns 120 to 130 clip to 120 and
    // 99.
    if (leftX > rightX) return;
    const int32_t n = rightX - leftX;
    // n counts steps, not pixels. Red 0 to 255 over n = 2 steps by 8355840 and reads 0, 128, 255;
    // n = 0 draws one pixel in the left colour.
    ZuStep16 red = ZuStep16Make(colorChannel(left->color, 0), colorChannel(right->color, 0), n);
    ZuStep16 green = ZuStep16Make(colorChannel(left->color, 8), colorChannel(right->color, 8), n);
    ZuStep16 blue = ZuStep16Make(colorChannel(left->color, 16), colorChannel(right->color, 16), n);

    uint8_t* p = device->colorBits + size_t(y) * size_t(device->pitch) + 3 * size_t(leftX);
    for (int32_t i = 0; i <= n; ++i, p += 3) {
        // Bytes go blue first, the reverse of the packed colour. Steps truncate toward zero, so no
        // value passes its end and the casts lose nothing.
        p[0] = uint8_t(ZuStep16Value(blue));
        p[1] = uint8_t(ZuStep16Value(green));
        p[2] = uint8_t(ZuStep16Value(red));
        ZuStep16Advance(blue);
        ZuStep16Advance(green);
        ZuStep16Advance(red);
    }
}

}  // namespace zu
