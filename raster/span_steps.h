// The steps of edges and spans as the rules state them: the split vertex, the 16.16 colour and x steps and
// the float steps, each with one division per quantity. The packed forms in span_steps_packed.h equal
// these byte for byte.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/step16.h"

namespace zu {

constexpr int kFloatCount = 4;  // z, uOverW, vOverW, oneOverW, in that order

// One 8-bit channel of a packed colour: shift 0 red, 8 green, 16 blue.
inline int64_t colorChannel(uint32_t color, int shift) { return (color >> shift) & 0xFF; }

inline uint32_t packColor(int64_t red, int64_t green, int64_t blue) {
    return uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16;
}

// ((v2 − v0) / dy02) × dy01 + v0 in double precision, rounded to float: the split vertex's share of a float.
inline float splitFloat(float v0, float v2, int32_t y0, int32_t y1, int32_t y2) {
    const double dy02 = double(y2) - double(y0);
    const double dy01 = double(int64_t(y1) - y0);
    return float((double(v2) - double(v0)) / dy02 * dy01 + double(v0));
}

// splitFloat for the split vertex's z, uOverW, vOverW and oneOverW.
inline void splitFloatsPlain(const ZuScreenVertex& p0, const ZuScreenVertex& p1, const ZuScreenVertex& p2,
                             ZuScreenVertex* split) {
    split->z = splitFloat(p0.z, p2.z, p0.y, p1.y, p2.y);
    split->uOverW = splitFloat(p0.uOverW, p2.uOverW, p0.y, p1.y, p2.y);
    split->vOverW = splitFloat(p0.vOverW, p2.vOverW, p0.y, p1.y, p2.y);
    split->oneOverW = splitFloat(p0.oneOverW, p2.oneOverW, p0.y, p1.y, p2.y);
}

// The three colour steps (to − from) · 65536 / count of ZuStep16Make, for channels from 0 to 255 and
// count > 0.
inline void colorSteps16Plain(const int64_t* from, const int64_t* to, int64_t count, int64_t* steps) {
    for (int i = 0; i < 3; ++i) steps[i] = ZuStep16Make(from[i], to[i], count).step;
}

// The x step of an edge, (to − from) · 65536 / rows for rows > 0, as ZuStep16Make makes it.
inline int64_t edgeStepX16Plain(int32_t from, int32_t to, int64_t rows) { return ZuStep16Make(from, to, rows).step; }

// (to[i] − from[i]) / count for the four floats.
inline void floatStepsPlain(const float* from, const float* to, float count, float* step) {
    for (int i = 0; i < kFloatCount; ++i) step[i] = (to[i] - from[i]) / count;
}

// The point of the long edge p0–p2 on row p1.y, for p0.y < p1.y < p2.y: x and each colour channel stepped
// from p0 in 16.16 by dy01 rows of the edge's step, then rounded; the float fields are 0.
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

}  // namespace zu

using namespace zu;
