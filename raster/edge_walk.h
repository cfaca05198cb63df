// The sort, the split and the row walk that the Gouraud and textured rasterizers share.
#pragma once

#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/raster.h"
#include "raster/step16.h"

// One 8-bit channel of a packed colour: shift 0 red, 8 green, 16 blue.
inline int64_t colorChannel(uint32_t color, int shift) { return (color >> shift) & 0xFF; }

inline uint32_t packColor(int64_t red, int64_t green, int64_t blue) {
    return uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16;
}

// Orders three vertices by row with three strict exchanges (p0–p1, p0–p2, p1–p2); equal rows never exchange.
inline void sortByRow(const ZuScreenVertex** p0, const ZuScreenVertex** p1, const ZuScreenVertex** p2) {
    if ((*p0)->y > (*p1)->y) std::swap(*p0, *p1);
    if ((*p0)->y > (*p2)->y) std::swap(*p0, *p2);
    if ((*p1)->y > (*p2)->y) std::swap(*p1, *p2);
}

// ((v2 − v0) / dy02) × dy01 + v0 in double precision, rounded to float: the split vertex's share of a float.
inline float splitFloat(float v0, float v2, int32_t y0, int32_t y1, int32_t y2) {
    const double dy02 = double(y2) - double(y0);
    const double dy01 = double(int64_t(y1) - y0);
    return float((double(v2) - double(v0)) / dy02 * dy01 + double(v0));
}

// splitFloat for the split vertex's z, uOverW, vOverW and oneOverW, in two packed double lanes: float to
// double is exact, each lane's subtraction, division, product and sum round as the scalar ones do, and
// the packed conversion to float rounds to nearest as the cast does.
inline void splitFloats(const ZuScreenVertex& p0, const ZuScreenVertex& p1, const ZuScreenVertex& p2,
                        ZuScreenVertex* split) {
#if defined(__SSE2__)
    const __m128d dy02 = _mm_set1_pd(double(p2.y) - double(p0.y));
    const __m128d dy01 = _mm_set1_pd(double(int64_t(p1.y) - p0.y));
    auto share = [&](float a0, float b0, float a2, float b2) {
        const __m128d v0 = _mm_setr_pd(double(a0), double(b0));
        const __m128d v2 = _mm_setr_pd(double(a2), double(b2));
        return _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_div_pd(_mm_sub_pd(v2, v0), dy02), dy01), v0));
    };
    alignas(16) float out[4];
    _mm_store_ps(out, _mm_movelh_ps(share(p0.z, p0.uOverW, p2.z, p2.uOverW),
                                    share(p0.vOverW, p0.oneOverW, p2.vOverW, p2.oneOverW)));
    split->z = out[0];
    split->uOverW = out[1];
    split->vOverW = out[2];
    split->oneOverW = out[3];
#else
    split->z = splitFloat(p0.z, p2.z, p0.y, p1.y, p2.y);
    split->uOverW = splitFloat(p0.uOverW, p2.uOverW, p0.y, p1.y, p2.y);
    split->vOverW = splitFloat(p0.vOverW, p2.vOverW, p0.y, p1.y, p2.y);
    split->oneOverW = splitFloat(p0.oneOverW, p2.oneOverW, p0.y, p1.y, p2.y);
#endif
}

// x and the three colour channels of one edge, stepped per row.
struct ZuColorEdge {
    ZuStep16 x;
    ZuStep16 red;
    ZuStep16 green;
    ZuStep16 blue;
};

// The three colour steps (to − from) · 65536 / count of ZuStep16Make for channels from 0 to 255, truncated
// toward zero, for count > 0, in float lanes. Each numerator a has |a| ≤ 255 · 65536 < 2^24, so it is exact in float. For count < 2^24
// (exact in float) the quotient a / count, when not an integer, lies at least 1 / count from every integer,
// and its rounding error is at most 2^-24 · |a| / count < 1 / count: the rounded quotient truncates to the
// integer quotient. For count ≥ 2^24, float(count) ≥ 2^24 > |a|, so both quotients truncate to 0.
inline void colorSteps16(const int64_t* from, const int64_t* to, int64_t count, int64_t* steps) {
#if defined(__SSE2__)
    const __m128 numerators = _mm_setr_ps(float(ZuFixed16(to[0] - from[0])), float(ZuFixed16(to[1] - from[1])),
                                          float(ZuFixed16(to[2] - from[2])), 0.0f);
    alignas(16) int32_t q[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(q),
                    _mm_cvttps_epi32(_mm_div_ps(numerators, _mm_set1_ps(float(count)))));
    steps[0] = q[0];
    steps[1] = q[1];
    steps[2] = q[2];
#else
    for (int i = 0; i < 3; ++i) steps[i] = ZuFixed16(to[i] - from[i]) / count;
#endif
}

inline void colorSteps16(uint32_t fromColor, uint32_t toColor, int64_t count, int64_t* steps) {
    const int64_t from[3] = {colorChannel(fromColor, 0), colorChannel(fromColor, 8), colorChannel(fromColor, 16)};
    const int64_t to[3] = {colorChannel(toColor, 0), colorChannel(toColor, 8), colorChannel(toColor, 16)};
    colorSteps16(from, to, count, steps);
}

// The colour steps of ZuStep16Make as one division per channel, the plain form colorSteps16 equals.
inline void colorSteps16Plain(uint32_t fromColor, uint32_t toColor, int64_t count, int64_t* steps) {
    for (int i = 0; i < 3; ++i) {
        steps[i] = ZuStep16Make(colorChannel(fromColor, 8 * i), colorChannel(toColor, 8 * i), count).step;
    }
}

// The three colour channels of a span or an edge from `from` to `to` over count > 0 steps, as ZuStep16Make
// makes them.
inline void colorSteps16Make(uint32_t fromColor, uint32_t toColor, int64_t count, ZuStep16* red, ZuStep16* green,
                             ZuStep16* blue) {
    int64_t steps[3] = {0, 0, 0};
    if (fromColor != toColor) colorSteps16(fromColor, toColor, count, steps);
    *red = ZuStep16{ZuFixed16(colorChannel(fromColor, 0)) + 0x8000, steps[0]};
    *green = ZuStep16{ZuFixed16(colorChannel(fromColor, 8)) + 0x8000, steps[1]};
    *blue = ZuStep16{ZuFixed16(colorChannel(fromColor, 16)) + 0x8000, steps[2]};
}

// The x step of an edge, (to − from) · 65536 / rows for rows > 0, in double: for 32-bit columns the
// numerator is below 2^48 in magnitude and rows below 2^33, both exact, and for |a| < 2^53 the rounded
// quotient truncates to the integer quotient (its error, at most 2^-53 · |a| / rows, is below the 1 / rows
// that separates a non-integer quotient from every integer).
inline int64_t edgeStepX16(int32_t from, int32_t to, int64_t rows) {
    return int64_t(double(ZuFixed16(int64_t(to) - from)) / double(rows));
}

// The point of the long edge p0–p2 on row p1.y, for p0.y < p1.y < p2.y: x and each colour channel stepped
// from p0 in 16.16 by dy01 rows of the edge's step, then rounded; the float fields are 0. The plain form,
// one 64-bit division per quantity, that splitVertex equals.
inline ZuScreenVertex splitVertexPlain(const ZuScreenVertex& p0, const ZuScreenVertex& p1, const ZuScreenVertex& p2) {
    const int64_t dy02 = int64_t(p2.y) - p0.y;
    const int64_t dy01 = int64_t(p1.y) - p0.y;
    // The quotient is taken before the product, as the edge steps it; dy01 < dy02 keeps the product in range.
    auto along = [&](int64_t from, int64_t to) {
        return (ZuFixed16(from) + ZuFixed16(to - from) / dy02 * dy01 + 0x8000) >> 16;
    };
    ZuScreenVertex s{};
    s.x = int32_t(along(p0.x, p2.x));
    s.y = p1.y;
    s.color = packColor(along(colorChannel(p0.color, 0), colorChannel(p2.color, 0)),
                        along(colorChannel(p0.color, 8), colorChannel(p2.color, 8)),
                        along(colorChannel(p0.color, 16), colorChannel(p2.color, 16)));
    return s;
}

// splitVertexPlain with its four quotients ZuFixed16(to − from) / dy02 taken as edgeStepX16 and
// colorSteps16 take them, which are exact for these numerators (see there): three float lanes and one
// double in place of four 64-bit integer divisions, each far slower than a floating-point one.
inline ZuScreenVertex splitVertex(const ZuScreenVertex& p0, const ZuScreenVertex& p1, const ZuScreenVertex& p2) {
    const int64_t dy02 = int64_t(p2.y) - p0.y;
    const int64_t dy01 = int64_t(p1.y) - p0.y;
    int64_t steps[3];
    colorSteps16(p0.color, p2.color, dy02, steps);
    auto along = [dy01](int64_t from, int64_t step) { return (ZuFixed16(from) + step * dy01 + 0x8000) >> 16; };
    ZuScreenVertex s{};
    s.x = int32_t(along(p0.x, edgeStepX16(p0.x, p2.x, dy02)));
    s.y = p1.y;
    s.color = packColor(along(colorChannel(p0.color, 0), steps[0]), along(colorChannel(p0.color, 8), steps[1]),
                        along(colorChannel(p0.color, 16), steps[2]));
    return s;
}

inline ZuColorEdge makeColorEdge(const ZuScreenVertex& from, const ZuScreenVertex& to, int64_t rows) {
    if (rows > 0) {
        ZuColorEdge e;
        e.x = ZuStep16{ZuFixed16(from.x) + 0x8000, edgeStepX16(from.x, to.x, rows)};
        colorSteps16Make(from.color, to.color, rows, &e.red, &e.green, &e.blue);
        return e;
    }
    return ZuColorEdge{ZuStep16Make(from.x, to.x, rows),
                       ZuStep16Make(colorChannel(from.color, 0), colorChannel(to.color, 0), rows),
                       ZuStep16Make(colorChannel(from.color, 8), colorChannel(to.color, 8), rows),
                       ZuStep16Make(colorChannel(from.color, 16), colorChannel(to.color, 16), rows)};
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
inline int triangleHalves(const ZuScreenVertex* p0, const ZuScreenVertex* p1, const ZuScreenVertex* p2,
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
    *split = splitVertex(*p0, *p1, *p2);
    if (withFloats) splitFloats(*p0, *p1, *p2, split);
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
