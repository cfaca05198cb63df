// Textured span blocks: eight pixels per step in 256-bit lanes, exactly the arithmetic of the pixel loop.
#include "raster/textured_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/device.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZU_TEXTURED_BLOCKS 1
#endif

namespace {

inline uint32_t floatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

inline float bitsFloat(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

constexpr int32_t kForever = 1 << 30;

// The steps of ZuExactSumSteps, up to limit (at most 2^30).
__attribute__((always_inline)) inline int32_t exactSumSteps(float x, float s, int32_t limit, float* d) {
    *d = s;
    if (s == 0.0f) return limit;
    *d = 0.0f;
    const uint32_t bits = floatBits(x);
    const uint32_t exponent = bits >> 23 & 0xFF;
    if (exponent <= 24 || exponent == 255) return 0;
    // Below a quarter of the binade, s keeps the binade's middle value inside it, so (middle + s) − middle
    // is s rounded to the binade's multiples. A larger step (or a NaN) leaves within four steps.
    if (!(std::fabs(s) < bitsFloat((exponent - 2) << 23))) return 0;
    const float middle = bitsFloat((bits & 0xFF800000u) | 0x400000u);
    const float rounded = (middle + s) - middle;
    // s − rounded is exact: rounded is 0, or within half a unit of s and at least a unit, so s lies in
    // [rounded / 2, 2 · rounded]. Half a unit is a normal float for an exponent above 24.
    if (!(std::fabs(s - rounded) < bitsFloat((exponent - 24) << 23))) return 0;  // a tie
    *d = rounded;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (rounded == 0.0f) return mantissa != 0 ? limit : 0;
    // |rounded| / unit, an integer below 2^21, as a product by the power of two 1 / unit (a normal float
    // for exponents 25 … 254), which is exact.
    const uint32_t units = uint32_t(std::fabs(rounded) * bitsFloat((277 - exponent) << 23));
    const bool outward = std::signbit(rounded) == std::signbit(x);
    const uint32_t room = outward ? 0x7FFFFF - mantissa : (mantissa == 0 ? 0 : mantissa - 1);
    // A whole span usually stays in one binade; the division is left for those that do not.
    if (uint64_t(units) * uint64_t(limit) <= room) return limit;
    return int32_t(room / units);
}

}  // namespace

// A zero step leaves every sum after the first at x + s, for ever. Otherwise, while the sums stay in the
// binade of a normal x (one sign and exponent), x + s rounds to x + d for the one multiple d of the binade's
// unit in the last place nearest s, unless s lies halfway between two; the sums are then x + k·d, exactly.
// The binade's lowest value is never reached (below it the spacing halves, and a sum could round to a value
// x + k·d misses), nor left from with d = 0. With m the mantissa of x and d = n units, that allows
// (2^23 − 1 − m) / n steps away from zero and (m − 1) / n toward it.
int32_t ZuExactSumSteps(float x, float s, float* d) { return exactSumSteps(x, s, kForever, d); }


#ifdef ZU_TEXTURED_BLOCKS

namespace {

// Four pixels of 32-bit lanes (blue, green, red, unused) packed to their 12 bytes, and 4 bytes of zero.
__attribute__((target("avx2"))) inline __m128i packPixels(__m128i pixels) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    return _mm_shuffle_epi8(pixels, order);
}

__attribute__((target("avx2"))) inline __m128i load12(const uint8_t* p) {
    int32_t last;
    std::memcpy(&last, p + 8, 4);
    return _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), last, 2);
}

__attribute__((target("avx2"))) inline void store12(uint8_t* p, __m128i bytes) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
    const int32_t last = _mm_extract_epi32(bytes, 2);
    std::memcpy(p + 8, &last, 4);
}

// Writes the 12 bytes of four pixels where their lanes passed the depth test.
__attribute__((target("avx2"))) inline void writePixels(uint8_t* p, __m128i pixels, __m128i passed, int passBits) {
    const __m128i bytes = packPixels(pixels);
    if (passBits == 0xF) {
        store12(p, bytes);
    } else if (passBits != 0) {
        const __m128i keep = packPixels(passed);
        store12(p, _mm_blendv_epi8(load12(p), bytes, keep));
    }
}

__attribute__((target("avx2"))) inline int32_t load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The four bytes at each of eight offsets. Plain loads: the processor's own gather is slower here.
__attribute__((target("avx2"))) inline __m256i gatherTexels(const uint8_t* texels, __m256i offsets) {
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
    __m128i low = _mm_cvtsi32_si128(load4(texels + at[0]));
    low = _mm_insert_epi32(low, load4(texels + at[1]), 1);
    low = _mm_insert_epi32(low, load4(texels + at[2]), 2);
    low = _mm_insert_epi32(low, load4(texels + at[3]), 3);
    __m128i high = _mm_cvtsi32_si128(load4(texels + at[4]));
    high = _mm_insert_epi32(high, load4(texels + at[5]), 1);
    high = _mm_insert_epi32(high, load4(texels + at[6]), 2);
    high = _mm_insert_epi32(high, load4(texels + at[7]), 3);
    return _mm256_set_m128i(high, low);
}

#define ZU_AVX2 __attribute__((target("avx2")))

// One float quantity over eight-pixel blocks, as ZuLaneRun is over sixteen (see ZuExactSumSteps).
struct ZuLaneRun8 {
    __m256 lanes;      // the sums at the block's eight pixels
    __m256 blockStep;  // 8·d
    float d;
    float s;
    int64_t end;  // the last pixel (counted from the span's first block) whose sum is x + k·d
};

ZU_AVX2 inline __m256 laneIndices8() { return _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f); }

// Starts a run at pixel at with sum x, d and the steps it lasts; lane 0 takes x itself (x + 0·d is +0 for −0).
ZU_AVX2 inline void startRun8(ZuLaneRun8& run, float x, float d, int32_t steps, int64_t at) {
    const __m256 sums = _mm256_add_ps(_mm256_set1_ps(x), _mm256_mul_ps(laneIndices8(), _mm256_set1_ps(d)));
    run.lanes = _mm256_blend_ps(sums, _mm256_set1_ps(x), 1);
    run.blockStep = _mm256_set1_ps(8.0f * d);
    run.d = d;
    run.end = at + steps;
}

ZU_AVX2 inline void startRun8(ZuLaneRun8& run, float x, int64_t at, int64_t total) {
    float d;
    const int32_t steps = exactSumSteps(x, run.s, int32_t(total - at), &d);
    startRun8(run, x, d, steps, at);
}

// For a run that ends inside the block at pixel at (at + 8 ≤ total): the block's eight sums into *lanes,
// and run made the run that goes on from the block's end, from a second run or one sum at a time.
ZU_AVX2 __attribute__((noinline)) void crossRun8(ZuLaneRun8& run, int64_t at, int64_t total, __m256* lanes) {
    const int32_t steps = int32_t(run.end - at);  // 0 … 7
    const float s = run.s;
    const float x = _mm256_cvtss_f32(run.lanes);
    // s is not zero, so no sum after the first is −0, and adding 0·d to one changes nothing.
    const float after = (x + float(steps) * run.d) + s;
    float d;
    const int32_t afterSteps = exactSumSteps(after, s, int32_t(total - at - steps - 1), &d);
    if (steps + 1 + afterSteps >= 8) {
        const __m256 k = _mm256_sub_ps(laneIndices8(), _mm256_set1_ps(float(steps + 1)));
        const __m256 second = _mm256_add_ps(_mm256_set1_ps(after), _mm256_mul_ps(k, _mm256_set1_ps(d)));
        const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256 fromSecond = _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(steps)));
        *lanes = _mm256_blendv_ps(run.lanes, second, fromSecond);
        const int32_t taken = 7 - steps;
        startRun8(run, after + float(taken) * d, d, afterSteps - taken, at + 8);
        return;
    }
    alignas(32) float sums[8];
    float sum = x;
    for (int k = 0; k < 8; ++k) {
        sums[k] = sum;
        sum += s;
    }
    *lanes = _mm256_load_ps(sums);
    startRun8(run, sum, at + 8, std::max<int64_t>(total, at + 8));
}

// The eight accumulators of a block: lane k holds the one k pixels on (integer sums land the same in any
// order).
ZU_AVX2 inline __m256i laneAccumulators(int32_t acc, int32_t step) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(acc), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
}

// What every eight-pixel block of a span uses.
struct ZuBlock8 {
    __m256d scale;
    __m256d half;
    __m256 one;
    __m256 width;
    __m256 height;
    __m128i widthShift;
    __m256i indefinite;
    const uint8_t* texels;
};

// Fills the pixels of one block in lanes and adds those that passed the depth test to passed; false, changing
// nothing, when a lane's depth has no 32-bit value.
ZU_AVX2 __attribute__((always_inline)) inline bool fillBlock8(uint8_t* color, uint16_t* depthAt, __m256 zv,
                                                              __m256 uv, __m256 vv, __m256 wv, __m256i red,
                                                              __m256i green, __m256i blue, const ZuBlock8& b,
                                                              int32_t& passedCount) {
    // D = trunc(depthMax × z + 0.5) in double. In 32 bits it is the pixel loop's D; any D above 65535 (a
    // negative one as unsigned) fails against every stored depth there too, so only NaN and values beyond
    // 32 bits, which convert to INT32_MIN, are left to the pixel loop.
    const __m256d lowDepth = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(zv)), b.scale), b.half);
    const __m256d highDepth = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(zv, 1)), b.scale), b.half);
    const __m256i depth = _mm256_set_m128i(_mm256_cvttpd_epi32(highDepth), _mm256_cvttpd_epi32(lowDepth));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(depth, b.indefinite))) != 0) return false;

    // A pixel passes when D is not above the stored depth (as unsigned); only passing pixels change.
    const __m256i stored = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt)));
    const __m256i passed = _mm256_cmpeq_epi32(_mm256_min_epu32(depth, stored), depth);
    const int passBits = _mm256_movemask_ps(_mm256_castsi256_ps(passed));
    passedCount += __builtin_popcount(uint32_t(passBits));
    if (passBits == 0) return true;
    const __m256i kept = _mm256_blendv_epi8(stored, depth, passed);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depthAt),
                     _mm_packus_epi32(_mm256_castsi256_si128(kept), _mm256_extracti128_si256(kept, 1)));

    // Texel indices: size × t is exact in float for a power-of-two size, so clamping it into [1, size] (a NaN
    // takes 1) and truncating gives the index + 1 of the double form.
    const __m256 w = _mm256_div_ps(b.one, wv);
    const __m256 su = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(b.width, _mm256_mul_ps(uv, w)), b.one), b.width);
    const __m256 sv = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(b.height, _mm256_mul_ps(vv, w)), b.one), b.height);
    const __m256i oneInt = _mm256_set1_epi32(1);
    const __m256i col = _mm256_sub_epi32(_mm256_cvttps_epi32(su), oneInt);
    const __m256i row = _mm256_sub_epi32(_mm256_cvttps_epi32(sv), oneInt);
    const __m256i texel = _mm256_add_epi32(_mm256_sll_epi32(row, b.widthShift), col);
    const __m256i offset = _mm256_add_epi32(texel, _mm256_slli_epi32(texel, 1));

    // Four bytes read from one byte before the texel (from the texel itself for texel 0) never leave the
    // texture and hold its blue, green and red bytes.
    const __m256i zeroInt = _mm256_setzero_si256();
    const __m256i from = _mm256_max_epi32(_mm256_sub_epi32(offset, oneInt), zeroInt);
    const __m256i shift = _mm256_and_si256(_mm256_cmpgt_epi32(offset, zeroInt), _mm256_set1_epi32(8));
    const __m256i fetched = _mm256_srlv_epi32(gatherTexels(b.texels, from), shift);

    // M(c, t) = (c·t + 128) >> 8; c·t fits 16 bits, so the 16-bit product of each lane is exact.
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i roundHalf = _mm256_set1_epi32(128);
    const __m256i tBlue = _mm256_and_si256(fetched, byteMask);
    const __m256i tGreen = _mm256_and_si256(_mm256_srli_epi32(fetched, 8), byteMask);
    const __m256i tRed = _mm256_and_si256(_mm256_srli_epi32(fetched, 16), byteMask);
    const __m256i mBlue =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi16(_mm256_srai_epi32(blue, 16), tBlue), roundHalf), 8);
    const __m256i mGreen =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi16(_mm256_srai_epi32(green, 16), tGreen), roundHalf), 8);
    const __m256i mRed =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi16(_mm256_srai_epi32(red, 16), tRed), roundHalf), 8);
    const __m256i pixels =
        _mm256_or_si256(mBlue, _mm256_or_si256(_mm256_slli_epi32(mGreen, 8), _mm256_slli_epi32(mRed, 16)));

    writePixels(color, _mm256_castsi256_si128(pixels), _mm256_castsi256_si128(passed), passBits & 0xF);
    writePixels(color + 12, _mm256_extracti128_si256(pixels, 1), _mm256_extracti128_si256(passed, 1), passBits >> 4);
    return true;
}

ZU_AVX2 void fillBlocksAvx2(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    const ZuBlock8 b{_mm256_set1_pd(depthMax),
                     _mm256_set1_pd(0.5),
                     _mm256_set1_ps(1.0f),
                     _mm256_set1_ps(float(texels.width)),
                     _mm256_set1_ps(float(texels.height)),
                     _mm_cvtsi32_si128(texels.widthShift),
                     _mm256_set1_epi32(INT32_MIN),
                     texels.texels};
    const int64_t total = run->pixels;
    ZuLaneRun8 sums[4];
    for (int q = 0; q < 4; ++q) {
        sums[q].s = run->step[q];
        startRun8(sums[q], run->value[q], 0, total);
    }
    __m256i red = laneAccumulators(run->red, run->redStep);
    __m256i green = laneAccumulators(run->green, run->greenStep);
    __m256i blue = laneAccumulators(run->blue, run->blueStep);
    const __m256i redBlock = _mm256_set1_epi32(int32_t(uint32_t(run->redStep) * 8u));
    const __m256i greenBlock = _mm256_set1_epi32(int32_t(uint32_t(run->greenStep) * 8u));
    const __m256i blueBlock = _mm256_set1_epi32(int32_t(uint32_t(run->blueStep) * 8u));

    uint8_t* color = run->color;
    uint16_t* depthAt = run->depth;
    int32_t passed = 0;
    int64_t at = 0;
    while (total - at >= 8) {
        // Whole blocks before any run ends: every sum is the lanes of the block before plus 8·d.
        const int64_t runEnd = std::min(std::min(sums[0].end, sums[1].end), std::min(sums[2].end, sums[3].end));
        const int64_t blocks = std::min(runEnd - at, total - at) / 8;
        if (blocks > 0) {
            __m256 z = sums[0].lanes, uOverW = sums[1].lanes, vOverW = sums[2].lanes, oneOverW = sums[3].lanes;
            const __m256 zStep = sums[0].blockStep, uStep = sums[1].blockStep, vStep = sums[2].blockStep,
                         wStep = sums[3].blockStep;
            int64_t left = blocks;
            for (; left > 0; --left) {
                if (!fillBlock8(color, depthAt, z, uOverW, vOverW, oneOverW, red, green, blue, b, passed)) break;
                z = _mm256_add_ps(z, zStep);
                uOverW = _mm256_add_ps(uOverW, uStep);
                vOverW = _mm256_add_ps(vOverW, vStep);
                oneOverW = _mm256_add_ps(oneOverW, wStep);
                red = _mm256_add_epi32(red, redBlock);
                green = _mm256_add_epi32(green, greenBlock);
                blue = _mm256_add_epi32(blue, blueBlock);
                color += 24;
                depthAt += 8;
            }
            sums[0].lanes = z;
            sums[1].lanes = uOverW;
            sums[2].lanes = vOverW;
            sums[3].lanes = oneOverW;
            at += 8 * (blocks - left);
            if (left > 0) break;
            continue;
        }

        // One block in which a run ends.
        __m256 lanes8[4];
        bool ends[4];
        for (int q = 0; q < 4; ++q) {
            ends[q] = sums[q].end < at + 8;
            if (ends[q]) {
                crossRun8(sums[q], at, total, &lanes8[q]);
            } else {
                lanes8[q] = sums[q].lanes;
            }
        }
        if (!fillBlock8(color, depthAt, lanes8[0], lanes8[1], lanes8[2], lanes8[3], red, green, blue, b, passed)) {
            for (int q = 0; q < 4; ++q) sums[q].lanes = lanes8[q];
            break;
        }
        for (int q = 0; q < 4; ++q) {
            if (!ends[q]) sums[q].lanes = _mm256_add_ps(sums[q].lanes, sums[q].blockStep);
        }
        red = _mm256_add_epi32(red, redBlock);
        green = _mm256_add_epi32(green, greenBlock);
        blue = _mm256_add_epi32(blue, blueBlock);
        color += 24;
        depthAt += 8;
        at += 8;
    }
    run->color = color;
    run->depth = depthAt;
    run->depthPassed += passed;
    run->pixels = int32_t(total - at);
    run->red = _mm256_cvtsi256_si32(red);
    run->green = _mm256_cvtsi256_si32(green);
    run->blue = _mm256_cvtsi256_si32(blue);
    for (int q = 0; q < 4; ++q) run->value[q] = _mm256_cvtss_f32(sums[q].lanes);
}

// The eight sums and the ninth as the eight-pixel blocks take them.
ZU_AVX2 bool eightSumsAvx2(float x, float s, float out[9]) {
    ZuLaneRun8 run;
    run.s = s;
    startRun8(run, x, 0, 8);
    __m256 block = run.lanes;
    if (run.end < 8) {
        crossRun8(run, 0, 8, &block);
    } else {
        run.lanes = _mm256_add_ps(run.lanes, run.blockStep);
    }
    _mm256_storeu_ps(out, block);
    out[8] = _mm256_cvtss_f32(run.lanes);
    return true;
}

#undef ZU_AVX2

#define ZU_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,bmi2")))

// The compiler's 512-bit intrinsics start their results from a deliberately undefined register, which it
// then reports as (maybe) used uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// One float quantity over sixteen-pixel blocks: the block's sums, and how far they stay x + k·d.
struct ZuLaneRun {
    __m512 lanes;      // the sums at the block's sixteen pixels
    __m512 blockStep;  // 16·d: the lanes of the next block, exactly, while the run lasts
    float d;
    float s;
    int64_t end;  // the last pixel (counted from the span's first block) whose sum is x + k·d
};

ZU_AVX512 inline __m512 laneIndices() {
    return _mm512_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f,
                          14.0f, 15.0f);
}

// Starts a run at pixel at with sum x, d and the steps it lasts. k·d and x + k·d are exact while the run
// lasts (16·d included, once it lasts a block); lane 0 takes x itself, which x + 0·d would change for −0.
ZU_AVX512 inline void startRun(ZuLaneRun& run, float x, float d, int32_t steps, int64_t at) {
    const __m512 sums = _mm512_add_ps(_mm512_set1_ps(x), _mm512_mul_ps(laneIndices(), _mm512_set1_ps(d)));
    run.lanes = _mm512_mask_mov_ps(sums, 1, _mm512_set1_ps(x));
    run.blockStep = _mm512_set1_ps(16.0f * d);
    run.d = d;
    run.end = at + steps;
}

// A run from sum x at pixel at, of a span whose sums are needed up to pixel total.
ZU_AVX512 inline void startRun(ZuLaneRun& run, float x, int64_t at, int64_t total) {
    float d;
    const int32_t steps = exactSumSteps(x, run.s, int32_t(total - at), &d);
    startRun(run, x, d, steps, at);
}

// For a run that ends inside the block at pixel at: the block's sums into *lanes (the sixteen, or those up
// to pixel total), and run made the run that goes on from the block's end. The sums past the run's end come
// from a second run started at the sum after it when that one lasts the block out, and are otherwise added
// one by one (cheaper than finding a third run).
ZU_AVX512 __attribute__((noinline)) void crossRun(ZuLaneRun& run, int64_t at, int64_t total, __m512* lanes) {
    const int32_t steps = int32_t(run.end - at);  // 0 … 15, below total − at
    const float s = run.s;
    const float x = _mm512_cvtss_f32(run.lanes);
    // s is not zero, so no sum after the first is −0, and adding 0·d to one changes nothing.
    const float after = (x + float(steps) * run.d) + s;
    float d;
    const int32_t afterSteps = exactSumSteps(after, s, int32_t(total - at - steps - 1), &d);
    if (steps + 1 + afterSteps >= std::min<int64_t>(total - at, 16)) {
        const __m512 k = _mm512_sub_ps(laneIndices(), _mm512_set1_ps(float(steps + 1)));
        const __m512 second = _mm512_add_ps(_mm512_set1_ps(after), _mm512_mul_ps(k, _mm512_set1_ps(d)));
        *lanes = _mm512_mask_mov_ps(run.lanes, __mmask16(0xFFFFu << (steps + 1)), second);
        // After a part block, the last of the span, this run is never used.
        const int32_t taken = 15 - steps;
        startRun(run, after + float(taken) * d, d, afterSteps - taken, at + 16);
        return;
    }
    alignas(64) float sums[16];
    float sum = x;
    for (int k = 0; k < 16; ++k) {
        sums[k] = sum;
        sum += s;
    }
    *lanes = _mm512_load_ps(sums);
    startRun(run, sum, at + 16, std::max<int64_t>(total, at + 16));
}

// What every block of a span uses.
struct ZuBlock16 {
    __m512d scale;      // depthMax
    __m512d half;
    __m512 one;
    __m512 width;
    __m512 height;
    __m128i widthShift;
    __m512i bias;        // 3 × (width + 1) + 1: from (col + 1, row + 1) to the byte before the texel
    __m512i beforeFirst;  // −1: the byte before texel 0, which is not the texture's
    __m512i firstTexel;   // texel 0's bytes where a fetch from the byte before it would put them
    __m512i indefinite;   // what a conversion gives for NaN and values beyond 32 bits
    __m512i channel;      // one texel byte times 128, in the high half of a lane
    __m512i blueGreen;    // byte order from the blue and green products to pixels, red left out
    __m512i redOrder;     // and from the red products
    __mmask64 redBytes;
    const uint8_t* texels;
};

// Pixel i's bytes 3i, 3i + 1, 3i + 2 are byte 2 of lane i of the blue, green and red products.
struct ZuPixelOrder {
    alignas(64) uint8_t blueGreen[64];
    alignas(64) uint8_t red[64];
    constexpr ZuPixelOrder() : blueGreen(), red() {
        for (int j = 0; j < 48; ++j) {
            const int pixel = j / 3, channel = j % 3;
            blueGreen[j] = channel < 2 ? uint8_t(4 * pixel + 2 + 64 * channel) : 0;
            red[j] = channel == 2 ? uint8_t(4 * pixel + 2) : 0;
        }
    }
};

ZU_AVX512 ZuBlock16 block16(const ZuBlockTexels& texels, double depthMax) {
    ZuBlock16 b;
    b.scale = _mm512_set1_pd(depthMax);
    b.half = _mm512_set1_pd(0.5);
    b.one = _mm512_set1_ps(1.0f);
    b.width = _mm512_set1_ps(float(texels.width));
    b.height = _mm512_set1_ps(float(texels.height));
    b.widthShift = _mm_cvtsi32_si128(texels.widthShift);
    b.bias = _mm512_set1_epi32(3 * (texels.width + 1) + 1);
    b.beforeFirst = _mm512_set1_epi32(-1);
    const uint8_t* t = texels.texels;
    b.firstTexel = _mm512_set1_epi32(int32_t(uint32_t(t[0]) << 8 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 24));
    b.indefinite = _mm512_set1_epi32(INT32_MIN);
    b.channel = _mm512_set1_epi32(0x7F800000);
    static constexpr ZuPixelOrder order{};
    b.blueGreen = _mm512_load_si512(order.blueGreen);
    b.redOrder = _mm512_load_si512(order.red);
    b.redBytes = 0x924924924924ull;  // bytes 3i + 2 for i = 0 … 15
    b.texels = t;
    return b;
}

// Fills the pixels of one block in lanes and adds those that passed the depth test to passed; false, changing
// nothing, when a lane's depth has no 32-bit value.
ZU_AVX512 __attribute__((always_inline)) inline bool fillBlock16(uint8_t* color, uint16_t* depthAt, __mmask16 lanes,
                                                                 __m512 z, __m512 uOverW, __m512 vOverW,
                                                                 __m512 oneOverW, __m512i red, __m512i green,
                                                                 __m512i blue, const ZuBlock16& b,
                                                                 int32_t& passed) {
    // D = trunc(depthMax × z + 0.5) in double. In 32 bits it is the pixel loop's D; any D above 65535 (a
    // negative one as unsigned) fails against every stored depth there too, so only NaN and values beyond
    // 32 bits, which convert to INT32_MIN, are left to the pixel loop.
    const __m512d low = _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(z)), b.scale), b.half);
    const __m512d high = _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(z, 1)), b.scale), b.half);
    const __m512i depth =
        _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(low)), _mm512_cvttpd_epi32(high), 1);
    if (_mm512_mask_cmpeq_epi32_mask(lanes, depth, b.indefinite) != 0) return false;

    // A pixel passes when D is not above the stored depth; only passing pixels change.
    const __m512i stored = _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(lanes, depthAt));
    const __mmask16 pass = _mm512_mask_cmple_epu32_mask(lanes, depth, stored);
    passed += __builtin_popcount(uint32_t(pass));
    if (pass == 0) return true;
    _mm512_mask_cvtepi32_storeu_epi16(depthAt, pass, depth);

    // Texel indices: size × t is exact in float for a power-of-two size, so clamping it into [1, size] (a
    // NaN takes 1) and truncating gives the index + 1 of the double form.
    const __m512 w = _mm512_div_ps(b.one, oneOverW);
    const __m512 su = _mm512_min_ps(_mm512_max_ps(_mm512_mul_ps(b.width, _mm512_mul_ps(uOverW, w)), b.one), b.width);
    const __m512 sv = _mm512_min_ps(_mm512_max_ps(_mm512_mul_ps(b.height, _mm512_mul_ps(vOverW, w)), b.one), b.height);
    const __m512i biased = _mm512_add_epi32(_mm512_sll_epi32(_mm512_cvttps_epi32(sv), b.widthShift),
                                            _mm512_cvttps_epi32(su));
    const __m512i from = _mm512_sub_epi32(_mm512_add_epi32(biased, _mm512_slli_epi32(biased, 1)), b.bias);

    // Four bytes from the byte before each texel never leave the texture, and hold its blue, green and red
    // bytes in bytes 1, 2 and 3; texel 0 has no byte before it and takes its bytes from b.firstTexel. The
    // processor's gather is faster here than sixteen plain loads.
    const __mmask16 fetch = _mm512_mask_cmpneq_epi32_mask(pass, from, b.beforeFirst);
    const __m512i fetched = _mm512_mask_i32gather_epi32(b.firstTexel, fetch, from, b.texels, 1);

    // M(c, t) = (c·t + 128) >> 8 = (c · 128t + 2^14) >> 15, the rounded high product of 16-bit lanes: c is
    // the high half of the 16.16 accumulator, 128t the high half of the texel lane. Byte 2 of the lane holds
    // its low 8 bits, for any c, as the pixel loop keeps them.
    const __m512i blueT = _mm512_and_si512(_mm512_slli_epi32(fetched, 15), b.channel);
    const __m512i greenT = _mm512_and_si512(_mm512_slli_epi32(fetched, 7), b.channel);
    const __m512i redT = _mm512_and_si512(_mm512_srli_epi32(fetched, 1), b.channel);
    const __m512i blueGreen = _mm512_permutex2var_epi8(_mm512_mulhrs_epi16(blue, blueT), b.blueGreen,
                                                       _mm512_mulhrs_epi16(green, greenT));
    const __m512i bytes =
        _mm512_mask_permutexvar_epi8(blueGreen, b.redBytes, b.redOrder, _mm512_mulhrs_epi16(red, redT));
    // Each passing pixel's bit, tripled for its three bytes.
    const uint64_t written = _pdep_u64(pass, 0x249249249249ull) * 7;
    _mm512_mask_storeu_epi8(color, written, bytes);
    return true;
}

// Lane k holds the accumulator k pixels on: integer sums land the same in any order.
ZU_AVX512 inline __m512i laneAccumulators16(int32_t acc, int32_t step) {
    const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm512_add_epi32(_mm512_set1_epi32(acc), _mm512_mullo_epi32(k, _mm512_set1_epi32(step)));
}

ZU_AVX512 inline float laneOf(__m512 v, int64_t k) {
    return _mm512_cvtss_f32(_mm512_permutexvar_ps(_mm512_set1_epi32(int32_t(k)), v));
}

ZU_AVX512 inline int32_t laneOf(__m512i v, int64_t k) {
    return _mm512_cvtsi512_si32(_mm512_permutexvar_epi32(_mm512_set1_epi32(int32_t(k)), v));
}

ZU_AVX512 void fillBlocksAvx512(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    const ZuBlock16 b = block16(texels, depthMax);
    ZuLaneRun sums[4];
    for (int q = 0; q < 4; ++q) {
        sums[q].s = run->step[q];
        startRun(sums[q], run->value[q], 0, run->pixels);
    }
    __m512i red = laneAccumulators16(run->red, run->redStep);
    __m512i green = laneAccumulators16(run->green, run->greenStep);
    __m512i blue = laneAccumulators16(run->blue, run->blueStep);
    const __m512i redBlock = _mm512_set1_epi32(int32_t(uint32_t(run->redStep) * 16u));
    const __m512i greenBlock = _mm512_set1_epi32(int32_t(uint32_t(run->greenStep) * 16u));
    const __m512i blueBlock = _mm512_set1_epi32(int32_t(uint32_t(run->blueStep) * 16u));

    uint8_t* color = run->color;
    uint16_t* depthAt = run->depth;
    int32_t passed = 0;
    const int64_t total = run->pixels;
    int64_t at = 0;      // pixels filled
    int64_t stop = -1;   // the lane whose sums the run is left at, once the blocks stop
    while (stop < 0) {
        // Whole blocks before any run ends: every sum is the lanes of the block before plus 16·d.
        const int64_t runEnd = std::min(std::min(sums[0].end, sums[1].end), std::min(sums[2].end, sums[3].end));
        const int64_t blocks = (std::min(runEnd, total) - at) / 16;
        if (blocks > 0) {
            __m512 z = sums[0].lanes, uOverW = sums[1].lanes, vOverW = sums[2].lanes, oneOverW = sums[3].lanes;
            const __m512 zStep = sums[0].blockStep, uStep = sums[1].blockStep, vStep = sums[2].blockStep,
                         wStep = sums[3].blockStep;
            int64_t left = blocks;
            for (; left > 0; --left) {
                if (!fillBlock16(color, depthAt, 0xFFFF, z, uOverW, vOverW, oneOverW, red, green, blue, b, passed)) {
                    break;
                }
                z = _mm512_add_ps(z, zStep);
                uOverW = _mm512_add_ps(uOverW, uStep);
                vOverW = _mm512_add_ps(vOverW, vStep);
                oneOverW = _mm512_add_ps(oneOverW, wStep);
                red = _mm512_add_epi32(red, redBlock);
                green = _mm512_add_epi32(green, greenBlock);
                blue = _mm512_add_epi32(blue, blueBlock);
                color += 48;
                depthAt += 16;
            }
            sums[0].lanes = z;
            sums[1].lanes = uOverW;
            sums[2].lanes = vOverW;
            sums[3].lanes = oneOverW;
            at += 16 * (blocks - left);
            if (left > 0) {
                stop = 0;
                break;
            }
        }
        if (at == total) {
            stop = 0;
            break;
        }

        // One block in which a run ends, or the last pixels.
        const int64_t pixels = std::min<int64_t>(total - at, 16);
        __m512 lanes16[4];
        bool ends[4];
        for (int q = 0; q < 4; ++q) {
            ends[q] = sums[q].end < at + pixels;
            if (ends[q]) {
                crossRun(sums[q], at, total, &lanes16[q]);
            } else {
                lanes16[q] = sums[q].lanes;
            }
        }
        const __mmask16 lanes = __mmask16((1u << pixels) - 1);
        const bool filled =
            fillBlock16(color, depthAt, lanes, lanes16[0], lanes16[1], lanes16[2], lanes16[3], red, green, blue, b,
                        passed);
        if (!filled || pixels < 16) {
            // The run is left in this block: its sums come from the block's lanes.
            for (int q = 0; q < 4; ++q) sums[q].lanes = lanes16[q];
            if (filled) {
                color += 3 * pixels;
                depthAt += pixels;
                at += pixels;
            }
            stop = filled ? pixels : 0;
            break;
        }
        for (int q = 0; q < 4; ++q) {
            if (!ends[q]) sums[q].lanes = _mm512_add_ps(sums[q].lanes, sums[q].blockStep);
        }
        red = _mm512_add_epi32(red, redBlock);
        green = _mm512_add_epi32(green, greenBlock);
        blue = _mm512_add_epi32(blue, blueBlock);
        color += 48;
        depthAt += 16;
        at += 16;
    }
    run->color = color;
    run->depth = depthAt;
    run->depthPassed += passed;
    run->pixels = int32_t(total - at);
    run->red = laneOf(red, stop);
    run->green = laneOf(green, stop);
    run->blue = laneOf(blue, stop);
    for (int q = 0; q < 4; ++q) run->value[q] = laneOf(sums[q].lanes, stop);
}

ZU_AVX512 bool sixteenLaneSums(float x, float s, int32_t count, float* out) {
    ZuLaneRun run;
    run.s = s;
    const int64_t total = count - 1;
    startRun(run, x, 0, total);
    alignas(64) float lanes[16];
    for (int64_t at = 0; at < count; at += 16) {
        __m512 block = run.lanes;
        const bool ends = run.end < std::min<int64_t>(at + 16, total);
        if (ends) {
            crossRun(run, at, total, &block);
        } else {
            run.lanes = _mm512_add_ps(run.lanes, run.blockStep);
        }
        _mm512_store_ps(lanes, block);
        for (int64_t k = 0; k < 16 && at + k < count; ++k) out[at + k] = lanes[k];
    }
    return true;
}

#pragma GCC diagnostic pop
#undef ZU_AVX512

ZuBlockLanes& chosenLanes() {
    static ZuBlockLanes lanes = ZuWidestBlockLanes();
    return lanes;
}

}  // namespace

ZuBlockLanes ZuWidestBlockLanes() {
    static const ZuBlockLanes widest = [] {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2") &&
            __builtin_cpu_supports("avx2")) {
            return ZuBlockLanes::avx512;
        }
        return __builtin_cpu_supports("avx2") ? ZuBlockLanes::avx2 : ZuBlockLanes::none;
    }();
    return widest;
}

bool ZuSetBlockLanes(ZuBlockLanes lanes) {
    if (int(lanes) > int(ZuWidestBlockLanes())) return false;
    chosenLanes() = lanes;
    return true;
}

bool ZuTexturedBlocksAvailable() { return chosenLanes() != ZuBlockLanes::none; }

bool ZuEightSums(float x, float s, float out[9]) {
    if (ZuWidestBlockLanes() == ZuBlockLanes::none) return false;
    return eightSumsAvx2(x, s, out);
}

bool ZuSixteenLaneSums(float x, float s, int32_t count, float* out) {
    if (ZuWidestBlockLanes() != ZuBlockLanes::avx512) return false;
    return sixteenLaneSums(x, s, count, out);
}

void fillTexturedBlocks(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    switch (chosenLanes()) {
        case ZuBlockLanes::avx512:
            fillBlocksAvx512(run, texels, depthMax);
            break;
        case ZuBlockLanes::avx2:
            fillBlocksAvx2(run, texels, depthMax);
            break;
        case ZuBlockLanes::none:
            break;
    }
}

#else

ZuBlockLanes ZuWidestBlockLanes() { return ZuBlockLanes::none; }

bool ZuSetBlockLanes(ZuBlockLanes lanes) { return lanes == ZuBlockLanes::none; }

bool ZuTexturedBlocksAvailable() { return false; }

bool ZuEightSums(float, float, float*) { return false; }

bool ZuSixteenLaneSums(float, float, int32_t, float*) { return false; }

void fillTexturedBlocks(ZuTexturedRun*, const ZuBlockTexels&, double) {}

#endif
