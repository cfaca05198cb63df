// The textured span in blocks of sixteen pixels in 512-bit lanes: fillBlocks (textured_block_lanes.h)
// over these lanes equals powerOfTwoPixels (textured_power_of_two.cpp) byte for byte. Compiled for
// AVX-512 (F, BW, VL, DQ, VBMI) and BMI2 only (the build gives this file its instruction sets) and run only
// where the processor has them.
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512DQ__) && \
    defined(__AVX512VBMI__) && defined(__BMI2__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "raster/textured_block_lanes.h"

// The compiler's 512-bit intrinsics start their results from a deliberately undefined register, which it
// then reports as (maybe) used uninitialized.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace {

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

ZuBlock16 block16(const ZuBlockTexels& texels, double depthMax) {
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
__attribute__((always_inline)) inline bool fillBlock16(uint8_t* color, uint16_t* depthAt, __mmask16 lanes,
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

// The lanes of fillBlocks: sixteen pixels, the last of a span in a part block under a mask.
struct ZuLanes16 {
    using Floats = __m512;
    using Ints = __m512i;
    using Mask = __mmask16;
    using Block = ZuBlock16;
    static constexpr int32_t kLanes = 16;
    static constexpr bool kPartBlocks = true;

    static Block block(const ZuBlockTexels& texels, double depthMax) { return block16(texels, depthMax); }
    static __m512 indices() {
        return _mm512_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f,
                              14.0f, 15.0f);
    }
    static Floats broadcast(float x) { return _mm512_set1_ps(x); }
    static Ints broadcast(int32_t x) { return _mm512_set1_epi32(x); }
    static Floats add(Floats a, Floats b) { return _mm512_add_ps(a, b); }
    static Ints add(Ints a, Ints b) { return _mm512_add_epi32(a, b); }
    static Floats load(const float* p) { return _mm512_load_ps(p); }
    static void store(float* p, Floats v) { _mm512_store_ps(p, v); }
    // x + k·d in lane k, lane 0 x itself (x + 0·d is +0 for −0).
    static Floats runLanes(float x, float d) {
        const __m512 sums = _mm512_add_ps(_mm512_set1_ps(x), _mm512_mul_ps(indices(), _mm512_set1_ps(d)));
        return _mm512_mask_mov_ps(sums, 1, _mm512_set1_ps(x));
    }
    // Lanes from `from` on take x + (k − from)·d; those before keep run's.
    static Floats fromLane(Floats run, float x, float d, int32_t from) {
        const __m512 k = _mm512_sub_ps(indices(), _mm512_set1_ps(float(from)));
        const __m512 second = _mm512_add_ps(_mm512_set1_ps(x), _mm512_mul_ps(k, _mm512_set1_ps(d)));
        return _mm512_mask_mov_ps(run, __mmask16(0xFFFFu << from), second);
    }
    // Lane k holds the accumulator k pixels on: integer sums land the same in any order.
    static Ints accumulators(int32_t acc, int32_t step) {
        const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        return _mm512_add_epi32(_mm512_set1_epi32(acc), _mm512_mullo_epi32(k, _mm512_set1_epi32(step)));
    }
    static float laneOf(Floats v, int64_t k) {
        return _mm512_cvtss_f32(_mm512_permutexvar_ps(_mm512_set1_epi32(int32_t(k)), v));
    }
    static int32_t laneOf(Ints v, int64_t k) {
        return _mm512_cvtsi512_si32(_mm512_permutexvar_epi32(_mm512_set1_epi32(int32_t(k)), v));
    }
    static Mask firstLanes(int32_t pixels) { return __mmask16((1u << pixels) - 1); }
    __attribute__((always_inline)) static bool fillBlock(uint8_t* color, uint16_t* depthAt, Mask lanes, Floats z,
                                                         Floats uOverW, Floats vOverW, Floats oneOverW, Ints red,
                                                         Ints green, Ints blue, const Block& b, int32_t& passed) {
        return fillBlock16(color, depthAt, lanes, z, uOverW, vOverW, oneOverW, red, green, blue, b, passed);
    }
};

}  // namespace

namespace zu {

void fillTexturedBlocksAvx512(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    fillBlocks<ZuLanes16>(run, texels, depthMax);
}

void laneSumsAvx512(float x, float s, int32_t count, float* out) { laneSums<ZuLanes16>(x, s, count, out); }

}  // namespace zu

#pragma GCC diagnostic pop

#endif
