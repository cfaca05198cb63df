// The steps of edges and spans in packed lanes and without 64-bit divisions: colorSteps16Packed,
// edgeStepX16Packed, floatStepsPacked, splitFloatsPacked and splitVertexPacked each equal their plain form
// in span_steps.h byte for byte. Where the build has no packed lanes, the lane forms are their plain ones.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/span_steps.h"

namespace zu {

// colorSteps16Plain in float lanes. Each numerator a has |a| ≤ 255 · 65536 < 2^24, so it is exact in float.
// For count < 2^24 (exact in float) the quotient a / count, when not an integer, lies at least 1 / count
// from every integer, and its rounding error is at most 2^-24 · |a| / count < 1 / count: the rounded
// quotient truncates to the integer quotient. For count ≥ 2^24, float(count) ≥ 2^24 > |a|, so both
// quotients truncate to 0.
inline void colorSteps16Packed(const int64_t* from, const int64_t* to, int64_t count, int64_t* steps) {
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
    for (int i = 0; i < 3; ++i) steps[i] = int64_t(float(ZuFixed16(to[i] - from[i])) / float(count));
#endif
}

// edgeStepX16Plain in double: for 32-bit columns the numerator is below 2^48 in magnitude and rows below
// 2^33, both exact, and for |a| < 2^53 the rounded quotient truncates to the integer quotient (its error, at
// most 2^-53 · |a| / rows, is below the 1 / rows that separates a non-integer quotient from every integer).
inline int64_t edgeStepX16Packed(int32_t from, int32_t to, int64_t rows) {
    return int64_t(double(ZuFixed16(int64_t(to) - from)) / double(rows));
}

// floatStepsPlain in one packed subtraction and division, which round each lane as the scalar operations do.
inline void floatStepsPacked(const float* from, const float* to, float count, float* step) {
#if defined(__SSE2__)
    _mm_storeu_ps(step, _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(to), _mm_loadu_ps(from)), _mm_set1_ps(count)));
#else
    floatStepsPlain(from, to, count, step);
#endif
}

// splitFloatsPlain in two packed double lanes: float to double is exact, each lane's subtraction, division,
// product and sum round as the scalar ones do, and the packed conversion to float rounds to nearest as the
// cast does.
inline void splitFloatsPacked(const ZuScreenVertex& p0, const ZuScreenVertex& p1, const ZuScreenVertex& p2,
                              ZuScreenVertex* split) {
#if defined(__SSE2__)
    const __m128d dy02 = _mm_set1_pd(double(p2.y) - double(p0.y));
    const __m128d dy01 = _mm_set1_pd(double(int64_t(p1.y) - p0.y));
    auto share = [&](float a0, float b0, float a2, float b2) {
        const __m128d v0 = _mm_setr_pd(double(a0), double(b0));
        const __m128d v2 = _mm_setr_pd(double(a2), double(b2));
        return _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_div_pd(_mm_sub_pd(v2, v0), dy02), dy01), v0));
    };
    const __m128 zuvw = _mm_movelh_ps(share(p0.z, p0.uOverW, p2.z, p2.uOverW),
                                      share(p0.vOverW, p0.oneOverW, p2.vOverW, p2.oneOverW));
    // z, the colour's bits (unchanged), uOverW and vOverW in one store, as the packed edge reads them in one
    // load: a load that spans several narrower stores waits until they have all reached the cache.
    static_assert(offsetof(ZuScreenVertex, uOverW) == offsetof(ZuScreenVertex, z) + 8 &&
                      offsetof(ZuScreenVertex, vOverW) == offsetof(ZuScreenVertex, z) + 12 &&
                      offsetof(ZuScreenVertex, color) == offsetof(ZuScreenVertex, z) + 4,
                  "z, the colour, uOverW and vOverW lie in one 16-byte run");
    const __m128 zc = _mm_unpacklo_ps(zuvw, _mm_castsi128_ps(_mm_cvtsi32_si128(int32_t(split->color))));
    _mm_storeu_ps(&split->z, _mm_shuffle_ps(zc, zuvw, _MM_SHUFFLE(2, 1, 1, 0)));
    _mm_store_ss(&split->oneOverW, _mm_shuffle_ps(zuvw, zuvw, _MM_SHUFFLE(3, 3, 3, 3)));
#else
    splitFloatsPlain(p0, p1, p2, split);
#endif
}

// splitVertexPlain with its four quotients ZuFixed16(to − from) / dy02 taken as edgeStepX16Packed and
// colorSteps16Packed take them, which are exact for these numerators (see there): three float lanes and one
// double in place of four 64-bit integer divisions, each far slower than a floating-point one.
inline ZuScreenVertex splitVertexPacked(const ZuScreenVertex& p0, const ZuScreenVertex& p1, const ZuScreenVertex& p2) {
    const int64_t dy02 = int64_t(p2.y) - p0.y;
    const int64_t dy01 = int64_t(p1.y) - p0.y;
    const int64_t from[3] = {colorChannel(p0.color, 0), colorChannel(p0.color, 8), colorChannel(p0.color, 16)};
    const int64_t to[3] = {colorChannel(p2.color, 0), colorChannel(p2.color, 8), colorChannel(p2.color, 16)};
    int64_t steps[3];
    colorSteps16Packed(from, to, dy02, steps);
    auto along = [dy01](int64_t start, int64_t step) { return (ZuFixed16(start) + step * dy01 + 0x8000) >> 16; };
    ZuScreenVertex s{};
    s.x = int32_t(along(p0.x, edgeStepX16Packed(p0.x, p2.x, dy02)));
    s.y = p1.y;
    s.color = packColor(along(from[0], steps[0]), along(from[1], steps[1]), along(from[2], steps[2]));
    return s;
}

}  // namespace zu

using namespace zu;
