// The sort, the split and the row walk that the Gouraud and textured rasterizers share.
#pragma once

#include <cstdint>
#include <utility>

#include "raster/raster.h"
#include "raster/span_steps.h"
#include "raster/span_steps_packed.h"
#include "raster/step16.h"

namespace zu {

// The step divisions a fill makes, chosen once per triangle: the packed forms, or the plain ones they
// equal.
enum class ZuSteps : uint8_t { plain, packed };

inline ZuSteps chosenSteps() { return ZuPlainPathsForced() ? ZuSteps::plain : ZuSteps::packed; }

inline void colorSteps16(ZuSteps form, const int64_t* from, const int64_t* to, int64_t count, int64_t* steps) {
    if (form == ZuSteps::packed) {
        colorSteps16Packed(from, to, count, steps);
    } else {
        colorSteps16Plain(from, to, count, steps);
    }
}

inline void floatSteps(ZuSteps form, const float* from, const float* to, float count, float* step) {
    if (form == ZuSteps::packed) {
        floatStepsPacked(from, to, count, step);
    } else {
        floatStepsPlain(from, to, count, step);
    }
}

// Orders three vertices by row with three strict exchanges (p0–p1, p0–p2, p1–p2); equal rows never exchange.
inline void sortByRow(const ZuScreenVertex** p0, const ZuScreenVertex** p1, const ZuScreenVertex** p2) {
    if ((*p0)->y > (*p1)->y) std::swap(*p0, *p1);
    if ((*p0)->y > (*p2)->y) std::swap(*p0, *p2);
    if ((*p1)->y > (*p2)->y) std::swap(*p1, *p2);
}

// x and the three colour channels of one edge, stepped per row.
struct ZuColorEdge {
    ZuStep16 x;
    ZuStep16 red;
    ZuStep16 green;
    ZuStep16 blue;
};

inline ZuColorEdge makeColorEdge(ZuSteps form, const ZuScreenVertex& from, const ZuScreenVertex& to, int64_t rows) {
    const int64_t start[3] = {colorChannel(from.color, 0), colorChannel(from.color, 8), colorChannel(from.color, 16)};
    const int64_t end[3] = {colorChannel(to.color, 0), colorChannel(to.color, 8), colorChannel(to.color, 16)};
    // Equal colours step by 0, and so does an edge without rows.
    int64_t steps[3] = {0, 0, 0};
    if (rows > 0 && from.color != to.color) colorSteps16(form, start, end, rows, steps);
    int64_t xStep = 0;
    if (rows > 0 && from.x != to.x) {
        xStep = form == ZuSteps::packed ? edgeStepX16Packed(from.x, to.x, rows) : edgeStepX16Plain(from.x, to.x, rows);
    }
    return ZuColorEdge{ZuStep16{ZuFixed16(from.x) + 0x8000, xStep}, ZuStep16{ZuFixed16(start[0]) + 0x8000, steps[0]},
                       ZuStep16{ZuFixed16(start[1]) + 0x8000, steps[1]},
                       ZuStep16{ZuFixed16(start[2]) + 0x8000, steps[2]}};
}

inline void edgeAdvance(ZuColorEdge& e) {
    ZuStep16Advance(e.x);
    ZuStep16Advance(e.red);
    ZuStep16Advance(e.green);
    ZuStep16Advance(e.blue);
}

inline void edgeSkip(ZuColorEdge& e, int64_t rows) {
    ZuStep16Skip(e.x, rows);
    ZuStep16Skip(e.red, rows);
    ZuStep16Skip(e.green, rows);
    ZuStep16Skip(e.blue, rows);
}

// The edge's x at the current row. It lies between the edge's two end columns, so it fits 32 bits.
inline int32_t edgeX(const ZuColorEdge& e) { return int32_t(ZuStep16Value(e.x)); }

inline uint32_t edgeColor(const ZuColorEdge& e) {
    return packColor(ZuStep16Value(e.red), ZuStep16Value(e.green), ZuStep16Value(e.blue));
}

// One half of a triangle: two edges over the same rows, from first's start row to its end row, and the
// span of each row between their points. The flat-bottom half apex, b1, b2 (b1 and b2 on one row below the
// apex) has edges apex–b1 and apex–b2; the flat-top half a, b, bottom (a and b on one row above the bottom)
// has edges b–bottom and a–bottom.
struct ZuTriangleHalf {
    const ZuScreenVertex* firstFrom;
    const ZuScreenVertex* firstTo;
    const ZuScreenVertex* secondFrom;
    const ZuScreenVertex* secondTo;
};

// The half's row count in *rows; false when the half draws nothing: an edge without rows, or one that
// rises.
inline bool halfRows(const ZuTriangleHalf& h, int64_t* rows) {
    if (h.firstFrom->y == h.firstTo->y || h.secondFrom->y == h.secondTo->y) return false;
    *rows = int64_t(h.firstTo->y) - h.firstFrom->y;
    return *rows >= 0;
}

// Sorts the corners by row and writes the halves to draw, in drawing order, to halves; returns how many.
// A triangle with a row between its top and bottom corners is split there at *split (with the four floats
// when withFloats) into a flat-bottom half and a flat-top half: row p1.y is drawn by both, and the flat-top
// half lands last and decides it.
inline int triangleHalves(ZuSteps form, const ZuScreenVertex* p0, const ZuScreenVertex* p1, const ZuScreenVertex* p2,
                          bool withFloats, ZuScreenVertex* split, ZuTriangleHalf* halves) {
    sortByRow(&p0, &p1, &p2);
    if (p0->y == p1->y) {
        halves[0] = ZuTriangleHalf{p1, p2, p0, p2};
        return p1->y == p2->y ? 0 : 1;
    }
    if (p1->y == p2->y) {
        halves[0] = ZuTriangleHalf{p0, p1, p0, p2};
        return 1;
    }
    if (form == ZuSteps::packed) {
        // Field by field: the record built whole and copied would be read back wide from narrow stores.
        const ZuScreenVertex s = splitVertexPacked(*p0, *p1, *p2);
        split->x = s.x;
        split->y = s.y;
        split->color = s.color;
        if (withFloats) {
            splitFloatsPacked(*p0, *p1, *p2, split);
        } else {
            split->z = split->uOverW = split->vOverW = split->oneOverW = 0.0f;
        }
    } else {
        *split = splitVertexPlain(*p0, *p1, *p2);
        if (withFloats) splitFloatsPlain(*p0, *p1, *p2, split);
    }
    halves[0] = ZuTriangleHalf{p0, p1, p0, split};
    halves[1] = ZuTriangleHalf{p1, p2, split, p2};
    return 2;
}

// The band cut to rows [0, height) of the buffer.
inline ZuRowBand bandOnBuffer(ZuRowBand rows, int32_t height) {
    return ZuRowBand{rows.begin < 0 ? 0 : rows.begin, rows.end > height ? height : rows.end};
}

// Walks the rows top to bottom, both included, handing each row inside the band (already cut to the
// buffer) to fillSpan(y, first, second) and stepping both edges after it. Rows above the band are stepped
// over in one move that leaves the edges where the row-by-row walk would; rows below it are not walked.
template <typename Edge, typename FillSpan>
void walkRows(ZuRowBand band, int32_t top, int32_t bottom, Edge& first, Edge& second, FillSpan fillSpan) {
    const int64_t firstRow = top < band.begin ? band.begin : top;
    const int64_t lastRow = bottom >= band.end ? int64_t(band.end) - 1 : bottom;
    if (firstRow > lastRow) return;
    edgeSkip(first, firstRow - top);
    edgeSkip(second, firstRow - top);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        fillSpan(int32_t(y), first, second);
        edgeAdvance(first);
        edgeAdvance(second);
    }
}

}  // namespace zu

using namespace zu;
