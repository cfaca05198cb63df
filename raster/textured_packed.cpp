// The textured span and row walk in packed lanes, for power-of-two textures on the 16-bit depth buffer:
// packedPixels equals powerOfTwoPixels (textured_power_of_two.cpp), packedShortSpan equals spanBetween and
// packedHalves equals texturedHalfPlain (textured.cpp) over each half, each byte for byte. Where the build has no packed
// lanes each is its plain form.
#include <cstddef>
#include <cstring>
#include <utility>

#include "raster/textured_plan.h"

#if defined(__SSE2__) && defined(__x86_64__)

#include <emmintrin.h>

namespace {

// What the packed pixel loop derives from a power-of-two texture. The indices col + 1 and row + 1 lie in
// [1, size] with size ≤ 2^12, so they pack to 16-bit words unchanged, and one multiply-add by rowBytes gives
// 3 (col + 1) + 3 width (row + 1) exactly; less offsetBias, 3 (width + 1), that is the texel's byte offset
// 3 ((row << widthShift) + col).
struct ZuPackedTexels {
    __m128 size;        // width, height, 0, 0
    __m128i rowBytes;   // 3, 3 width as 16-bit words
    int32_t offsetBias;
    const uint8_t* texels;
};

ZuPackedTexels packedTexels(const ZuBlockTexels& t) {
    return ZuPackedTexels{_mm_setr_ps(float(t.width), float(t.height), 0.0f, 0.0f),
                          _mm_setr_epi16(3, int16_t(3 * t.width), 0, 0, 0, 0, 0, 0), 3 * (t.width + 1),
                          t.texels};
}

// `pixels` pixels of a span from p and depth on, leaving *colorsAt and *valuesAt at the pixel after them;
// returns those that passed the depth test.
// The four floats (z, uOverW, vOverW, oneOverW) are in one register and added in one packed addition that
// rounds each lane as the scalar additions do; the reciprocal, the two products and the clamps of
// ZuTexelIndexPowerOfTwo likewise, the clamps as maxps and minps, whose comparisons (a NaN takes the bound)
// are the scalar form's. The colour accumulators are 32-bit lanes (blue, green, red, the order of the
// bytes). Bits 8 to 15 of c·t + 128, the modulated byte, depend only on c·t mod 2^16, so the low 16 bits of
// each channel (acc >> 16, which fits a 16-bit word: the lane's odd word) are enough.
inline int32_t pixelLoop(uint8_t* p, uint16_t* depth, int32_t pixels, double depthMax,
                         const ZuPackedTexels& texture, __m128i* colorsAt, __m128i colorSteps, __m128* valuesAt,
                         __m128 steps) {
    int32_t passed = 0;
    __m128i colors = *colorsAt;
    __m128 values = *valuesAt;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 size = texture.size;
    const __m128i rowBytes = texture.rowBytes;
    // The texels' address less offsetBias, in integers: the pixel's texel is then one indexed load away from
    // the madd's result.
    const uintptr_t biasedTexels = uintptr_t(texture.texels) - uintptr_t(texture.offsetBias);
    for (; pixels > 0; --pixels, p += 3, ++depth) {
        // D = trunc(depthMax × z + 0.5) in 64 bits; the conversion gives INT64_MIN for a NaN or a value out
        // of its range, so a D in [0, depth] passes at once, one in (depth, 2^32) fails (its low 32 bits are
        // D), and every other goes through the plain test.
        const double scaled = depthMax * double(_mm_cvtss_f32(values)) + 0.5;
        const int64_t d64 = _mm_cvttsd_si64(_mm_set_sd(scaled));
        const uint32_t current = *depth;
        bool pass = uint64_t(d64) <= current;
        uint32_t d = uint32_t(d64);
        if (!pass && uint64_t(d64) >> 32 != 0) {
            pass = depthValue(depthMax, _mm_cvtss_f32(values), &d) && d <= current;
        }
        if (pass) {
            ++passed;
            *depth = uint16_t(d);
            const __m128 w = _mm_div_ps(one, _mm_shuffle_ps(values, values, _MM_SHUFFLE(3, 3, 3, 3)));
            const __m128 uv = _mm_mul_ps(_mm_shuffle_ps(values, values, _MM_SHUFFLE(2, 1, 2, 1)), w);
            const __m128 scaledUv = _mm_min_ps(_mm_max_ps(_mm_mul_ps(size, uv), one), size);
            const __m128i index = _mm_cvttps_epi32(scaledUv);
            const __m128i offsets = _mm_madd_epi16(_mm_packs_epi32(index, index), rowBytes);
            const uint32_t offset = uint32_t(_mm_cvtsi128_si32(offsets));
            const uint8_t* t = reinterpret_cast<const uint8_t*>(biasedTexels + offset);
            // The three modulated bytes in scalar registers, one product a channel: a shorter path from the
            // texel's load to the stores than widening, multiplying and packing in lanes.
            const uint32_t blue = uint32_t(_mm_extract_epi16(colors, 1));
            const uint32_t green = uint32_t(_mm_extract_epi16(colors, 3));
            const uint32_t red = uint32_t(_mm_extract_epi16(colors, 5));
            p[0] = uint8_t((blue * t[0] + 128) >> 8);
            p[1] = uint8_t((green * t[1] + 128) >> 8);
            p[2] = uint8_t((red * t[2] + 128) >> 8);
        }
        colors = _mm_add_epi32(colors, colorSteps);
        values = _mm_add_ps(values, steps);
    }
    *colorsAt = colors;
    *valuesAt = values;
    return passed;
}

// A span of n + 1 pixels from color and depth on, of which the first `pixels` are drawn, from the colour
// channels (each shifted up 16, in lanes blue, green, red, 0) and the floats of its two ends: the steps of
// spanBetween, the floats as floatStepsPacked, the channels as colorSteps16Packed (a zero difference divides
// to 0). Equal ends leave one pixel, which no step reaches: none is made.
inline int32_t shortSpan(uint8_t* color, uint16_t* depth, int32_t n, int32_t pixels, double depthMax,
                         const ZuPackedTexels& texels, __m128i leftColor, __m128i rightColor, __m128 leftValues,
                         __m128 rightValues) {
    __m128i colors = _mm_add_epi32(leftColor, _mm_set1_epi32(0x8000));
    if (n == 0) {
        return pixelLoop(color, depth, 1, depthMax, texels, &colors, _mm_setzero_si128(), &leftValues,
                         _mm_setzero_ps());
    }
    const __m128 difference = _mm_sub_ps(rightValues, leftValues);
    const __m128i colorDifference = _mm_sub_epi32(rightColor, leftColor);
    if (n == 1) {
        // A division by 1 gives its dividend (a NaN stays the quiet NaN the subtraction made), and the
        // channels' differences are exact in float: the steps are the differences, with no division.
        return pixelLoop(color, depth, pixels, depthMax, texels, &colors, colorDifference, &leftValues, difference);
    }
    const __m128 divisor = _mm_set1_ps(float(n));
    const __m128 steps = _mm_div_ps(difference, divisor);
    const __m128i colorSteps = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(colorDifference), divisor));
    return pixelLoop(color, depth, pixels, depthMax, texels, &colors, colorSteps, &leftValues, steps);
}

// One edge of a triangle half that lies wholly on the buffer, in packed lanes: the 16.16 accumulators of the
// colour channels and x (blue, green, red, x) and the four floats, each with its step per row. The lanes
// hold the low 32 bits of what the 64-bit accumulators of ZuTexturedEdge hold, so the channels read from
// them are the same; x stays between its two end columns, both in [0, 32767), so it fits 32 bits whole.
struct ZuPackedEdge {
    __m128i fixed;
    __m128i fixedStep;
    __m128 value;
    __m128 step;
};

// The channels colorChannel(color, 16), (color, 8) and (color, 0) and x: the colour's bytes widened to
// lanes red, green, blue, bits 24-31, turned to blue, green, red, with x put in the last lane.
inline __m128i vertexFixed(const ZuScreenVertex& v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(v.color)), zero), zero);
    const __m128i channels = _mm_and_si128(_mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2)),
                                           _mm_setr_epi32(-1, -1, -1, 0));
    return _mm_or_si128(channels, _mm_slli_si128(_mm_cvtsi32_si128(v.x), 12));
}

// z, uOverW, vOverW, oneOverW: one load of z, the colour's bits, uOverW and vOverW, and one of oneOverW,
// moved into place (no arithmetic touches the colour's bits).
static_assert(offsetof(ZuScreenVertex, uOverW) == offsetof(ZuScreenVertex, z) + 8 &&
                  offsetof(ZuScreenVertex, vOverW) == offsetof(ZuScreenVertex, z) + 12,
              "z, the colour, uOverW and vOverW lie in one 16-byte run");
inline __m128 vertexFloats(const ZuScreenVertex& v) {
    const __m128 zcuv = _mm_loadu_ps(&v.z);
    const __m128 vw = _mm_shuffle_ps(zcuv, _mm_load_ss(&v.oneOverW), _MM_SHUFFLE(0, 0, 3, 3));  // v, v, w, w
    return _mm_shuffle_ps(zcuv, vw, _MM_SHUFFLE(2, 0, 2, 0));
}

// What makeTexturedEdge makes of from → to over rows > 0: the channel steps as colorSteps16Packed (a zero
// difference divides to 0), x's as edgeStepX16Packed (in the channels' division when it is short), the
// floats' as floatStepsPacked.
__attribute__((always_inline)) inline ZuPackedEdge packedEdge(const ZuScreenVertex& from, const ZuScreenVertex& to,
                                                              int64_t rows) {
    const __m128i start = vertexFixed(from);
    const __m128i numerators = _mm_slli_epi32(_mm_sub_epi32(vertexFixed(to), start), 16);
    ZuPackedEdge e;
    e.fixed = _mm_add_epi32(_mm_slli_epi32(start, 16), _mm_set1_epi32(0x8000));
    e.value = vertexFloats(from);
    if (rows == 1) {
        // Over one row every quotient is its dividend: the channels' and x's numerators (x's, below 2^31 in
        // magnitude, fits its lane) and the floats' differences (a NaN stays the quiet NaN the subtraction
        // made), with no division.
        e.fixedStep = numerators;
        e.step = _mm_sub_ps(vertexFloats(to), e.value);
        return e;
    }
    const __m128 divisor = _mm_set1_ps(float(rows));
    const __m128i channelSteps = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerators), divisor));
    const int32_t dx = to.x - from.x;
    if (dx > -256 && dx < 256) {
        // |dx| · 65536 < 2^24, exact in float like the channels' numerators: lane 3's quotient truncates to
        // edgeStepX16Packed's for any row count, as colorSteps16Packed shows for those.
        e.fixedStep = channelSteps;
    } else {
        const __m128i xStep = _mm_slli_si128(_mm_cvtsi32_si128(int32_t(edgeStepX16Packed(from.x, to.x, rows))), 12);
        e.fixedStep = _mm_or_si128(_mm_and_si128(channelSteps, _mm_setr_epi32(-1, -1, -1, 0)), xStep);
    }
    e.step = _mm_div_ps(_mm_sub_ps(vertexFloats(to), e.value), divisor);
    return e;
}

inline int32_t packedX(const ZuPackedEdge& e) { return _mm_cvtsi128_si32(_mm_shuffle_epi32(e.fixed, 0xFF)) >> 16; }

// The rows of a half on the buffer: where row y begins in each buffer, and the depth scale.
struct ZuPackedRow {
    int32_t y;
    uint8_t* color;   // row y's first pixel
    uint16_t* depth;  // row y's first depth
    double depthMax;
};

// The span of row y between two packed edges: edgeSpan's pixels. The span lies on the buffer, so it is not
// clipped; a short one is made here, a longer one goes through spanBetween and the blocks.
int32_t packedSpan(ZuDevice* device, const ZuTexturedPlan& plan, const ZuPackedTexels& texels,
                   const ZuPackedRow& row, const ZuPackedEdge& first, const ZuPackedEdge& second) {
    const ZuPackedEdge* left = &first;
    const ZuPackedEdge* right = &second;
    int32_t leftX = packedX(first), rightX = packedX(second);
    if (leftX > rightX) {
        std::swap(left, right);
        std::swap(leftX, rightX);
    }
    const int32_t n = rightX - leftX;
    if (n + 1 >= kBlockMinPixels) {
        alignas(16) int32_t l[4], r[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), left->fixed);
        _mm_store_si128(reinterpret_cast<__m128i*>(r), right->fixed);
        const int64_t leftColor[3] = {(l[2] >> 16) & 0xFF, (l[1] >> 16) & 0xFF, (l[0] >> 16) & 0xFF};
        const int64_t rightColor[3] = {(r[2] >> 16) & 0xFF, (r[1] >> 16) & 0xFF, (r[0] >> 16) & 0xFF};
        float leftFloats[kFloatCount], rightFloats[kFloatCount];
        _mm_storeu_ps(leftFloats, left->value);
        _mm_storeu_ps(rightFloats, right->value);
        return spanBetween(device, plan, row.y, leftX, rightX, leftColor, rightColor, leftFloats, rightFloats);
    }
    // Each channel's (acc >> 16) & 0xFF, shifted back up; lane 3 (x) is masked to 0 and carries no channel.
    const __m128i channelBits = _mm_setr_epi32(0xFF0000, 0xFF0000, 0xFF0000, 0);
    return shortSpan(row.color + 3 * size_t(leftX), row.depth + leftX, n, n + 1, row.depthMax, texels,
              _mm_and_si128(left->fixed, channelBits), _mm_and_si128(right->fixed, channelBits), left->value,
              right->value);
}

}  // namespace

namespace zu {

void packedPixels(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    __m128i colors = _mm_setr_epi32(run->blue, run->green, run->red, 0);
    __m128 values = _mm_loadu_ps(run->value);
    run->depthPassed += pixelLoop(run->color, run->depth, run->pixels, depthMax, packedTexels(texels), &colors,
              _mm_setr_epi32(run->blueStep, run->greenStep, run->redStep, 0), &values, _mm_loadu_ps(run->step));
    // The run is left at its end, as powerOfTwoPixels leaves it.
    alignas(16) int32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(c), colors);
    run->blue = c[0];
    run->green = c[1];
    run->red = c[2];
    _mm_storeu_ps(run->value, values);
    run->color += 3 * size_t(run->pixels);
    run->depth += run->pixels;
    run->pixels = 0;
}

int32_t packedShortSpan(ZuDevice* device, const ZuTexturedPlan& plan, int32_t y, int32_t leftX, int32_t n,
                        int32_t pixels, const uint32_t* leftColor, const uint32_t* rightColor,
                        const float* leftFloats, const float* rightFloats) {
    auto lanes = [](const uint32_t* c) {
        return _mm_slli_epi32(_mm_setr_epi32(int32_t(c[2]), int32_t(c[1]), int32_t(c[0]), 0), 16);
    };
    uint8_t* color = device->colorBits + size_t(y) * size_t(device->pitch) + 3 * size_t(leftX);
    uint16_t* depth = device->depth16 + size_t(y) * size_t(device->width) + size_t(leftX);
    return shortSpan(color, depth, n, pixels, plan.depthMax, packedTexels(plan.texture.blockTexels), lanes(leftColor),
              lanes(rightColor), _mm_loadu_ps(leftFloats), _mm_loadu_ps(rightFloats));
}

namespace {

// One half of packedHalves. Rows above the band are stepped over one by one, as the plain walk steps its
// floats.
__attribute__((always_inline)) inline uint64_t packedHalf(ZuDevice* device, const ZuTexturedPlan& plan,
                                                          const ZuPackedTexels& texels, const ZuTriangleHalf& half,
                                                          int64_t rows) {
    const int32_t top = half.firstFrom->y, bottom = half.firstTo->y;
    const int32_t firstRow = top < plan.band.begin ? plan.band.begin : top;
    const int32_t lastRow = bottom >= plan.band.end ? plan.band.end - 1 : bottom;
    if (firstRow > lastRow) return 0;
    ZuPackedEdge first = packedEdge(*half.firstFrom, *half.firstTo, rows);
    ZuPackedEdge second = packedEdge(*half.secondFrom, *half.secondTo, rows);
    auto advance = [&] {
        first.fixed = _mm_add_epi32(first.fixed, first.fixedStep);
        first.value = _mm_add_ps(first.value, first.step);
        second.fixed = _mm_add_epi32(second.fixed, second.fixedStep);
        second.value = _mm_add_ps(second.value, second.step);
    };
    for (int32_t y = top; y < firstRow; ++y) advance();
    ZuPackedRow row{firstRow, device->colorBits + size_t(firstRow) * size_t(device->pitch),
                    device->depth16 + size_t(firstRow) * size_t(device->width), plan.depthMax};
    const size_t pitch = size_t(device->pitch), width = size_t(device->width);
    uint64_t passed = 0;
    for (; row.y <= lastRow; ++row.y, row.color += pitch, row.depth += width) {
        passed += uint64_t(packedSpan(device, plan, texels, row, first, second));
        advance();
    }
    return passed;
}

}  // namespace

uint64_t packedHalves(ZuDevice* device, const ZuTexturedPlan& plan, const ZuTriangleHalf* halves, int count) {
    const ZuPackedTexels texels = packedTexels(plan.texture.blockTexels);
    uint64_t passed = 0;
    for (int i = 0; i < count; ++i) {
        int64_t rows;
        if (halfRows(halves[i], &rows)) passed += packedHalf(device, plan, texels, halves[i], rows);
    }
    return passed;
}

}  // namespace zu

#else

namespace zu {

void packedPixels(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    powerOfTwoPixels(run, texels, depthMax);
}

int32_t packedShortSpan(ZuDevice* device, const ZuTexturedPlan& plan, int32_t y, int32_t leftX, int32_t n,
                        int32_t, const uint32_t* leftColor, const uint32_t* rightColor, const float* leftFloats,
                     const float* rightFloats) {
    const int64_t l[3] = {leftColor[0], leftColor[1], leftColor[2]};
    const int64_t r[3] = {rightColor[0], rightColor[1], rightColor[2]};
    return spanBetween(device, plan, y, leftX, int64_t(leftX) + n, l, r, leftFloats, rightFloats);
}

uint64_t packedHalves(ZuDevice* device, const ZuTexturedPlan& plan, const ZuTriangleHalf* halves, int count) {
    uint64_t passed = 0;
    for (int i = 0; i < count; ++i) {
        int64_t rows;
        if (halfRows(halves[i], &rows)) passed += texturedHalfPlain(device, plan, halves[i], rows);
    }
    return passed;
}

}  // namespace zu

#endif
