// The textured span in blocks of eight pixels in 256-bit lanes: fillBlocksAhead (textured_block_lanes.h)
// over these lanes equals powerOfTwoPixels (textured_power_of_two.cpp) byte for byte. Compiled for AVX2 only
// (the build gives this file its instruction set) and run only where the processor has it.
#if defined(__AVX2__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "raster/textured_block_lanes.h"

namespace {

// The 24 bytes of eight pixels of 32-bit lanes (blue, red, green, unused): lane 0 holds bytes 0–15 and
// lane 1 bytes 8–23, so two 16-byte stores that overlap by 8 write them.
inline __m256i packPixels(__m256i pixels) {
    const __m256i order = _mm256_setr_epi8(0, 2, 1, 4, 6, 5, 8, 10, 9, 12, 14, 13, -1, -1, -1, -1,  //
                                           0, 2, 1, 4, 6, 5, 8, 10, 9, 12, 14, 13, -1, -1, -1, -1);
    return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, order), _mm256_setr_epi32(0, 1, 2, 4, 2, 4, 5, 6));
}

// Stores the 24 bytes of packPixels at p.
inline void store24(uint8_t* p, __m256i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm256_extracti128_si256(bytes, 1));
}

// Writes the 24 bytes of eight pixels where their lanes passed the depth test.
inline void writePixels(uint8_t* p, __m256i pixels, __m256i passed, int passBits) {
    const __m256i bytes = packPixels(pixels);
    if (passBits == 0xFF) {
        store24(p, bytes);
    } else {
        const __m256i old = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
        store24(p, _mm256_blendv_epi8(old, bytes, packPixels(passed)));
    }
}

inline int32_t load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The four bytes at each of eight offsets (not negative). The offsets are taken out of the lanes two at a
// time in 64-bit registers: the processor's own gather is slower here, and reading them back from memory
// waits for the store.
inline __m256i gatherTexels(const uint8_t* texels, __m256i offsets) {
    const __m128i lowHalf = _mm256_castsi256_si128(offsets), highHalf = _mm256_extracti128_si256(offsets, 1);
    const uint64_t at01 = uint64_t(_mm_cvtsi128_si64(lowHalf)), at23 = uint64_t(_mm_extract_epi64(lowHalf, 1));
    const uint64_t at45 = uint64_t(_mm_cvtsi128_si64(highHalf)), at67 = uint64_t(_mm_extract_epi64(highHalf, 1));
    const __m128i t01 = _mm_insert_epi32(_mm_cvtsi32_si128(load4(texels + uint32_t(at01))), load4(texels + (at01 >> 32)), 1);
    const __m128i t23 = _mm_insert_epi32(_mm_cvtsi32_si128(load4(texels + uint32_t(at23))), load4(texels + (at23 >> 32)), 1);
    const __m128i t45 = _mm_insert_epi32(_mm_cvtsi32_si128(load4(texels + uint32_t(at45))), load4(texels + (at45 >> 32)), 1);
    const __m128i t67 = _mm_insert_epi32(_mm_cvtsi32_si128(load4(texels + uint32_t(at67))), load4(texels + (at67 >> 32)), 1);
    const __m128i low = _mm_unpacklo_epi64(t01, t23), high = _mm_unpacklo_epi64(t45, t67);
    return _mm256_set_m128i(high, low);
}

// v, as a value the compiler must hold rather than a constant it may build again in the loop (three
// instructions for a broadcast, where reading it is one).
inline __m256i held(__m256i v) {
    __asm__("" : "+x"(v));
    return v;
}

// What every eight-pixel block of a span uses.
struct ZuBlock8 {
    __m256d scale;
    __m256d half;
    __m256 one;
    __m256 width;
    __m256 height;
    __m128i widthShift;
    __m256i bias;  // 3 × (width + 1) + 1: from (col + 1, row + 1) to the byte before the texel
    __m256i indefinite;  // what a conversion gives for NaN and values beyond 32 bits
    const uint8_t* texels;
};

// The depth values D of one block's z lanes: trunc(depthMax × z + 0.5) in double. In 32 bits it is the
// pixel loop's D; any D above 65535 (a negative one as unsigned) fails against every stored depth there too,
// so only NaN and values beyond 32 bits, which convert to INT32_MIN, are left to the pixel loop.
__attribute__((always_inline)) inline __m256i depthLanes(__m256 zv, const ZuBlock8& b) {
    const __m256d lowDepth = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(zv)), b.scale), b.half);
    const __m256d highDepth = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(zv, 1)), b.scale), b.half);
    return _mm256_set_m128i(_mm256_cvttpd_epi32(highDepth), _mm256_cvttpd_epi32(lowDepth));
}

// The depth test of one block of depth values: stores those of the lanes that pass (D not above the stored
// depth, as unsigned), sets *passed to their lanes and returns their bits; −1, changing nothing, when a
// lane's depth has no 32-bit value.
__attribute__((always_inline)) inline int testDepths(uint16_t* depthAt, __m256i depth, const ZuBlock8& b,
                                                     __m256i* passed) {
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(depth, b.indefinite))) != 0) return -1;
    const __m256i stored = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt)));
    *passed = _mm256_cmpeq_epi32(_mm256_min_epu32(depth, stored), depth);
    const int passBits = _mm256_movemask_ps(_mm256_castsi256_ps(*passed));
    if (passBits != 0) {
        const __m256i kept = _mm256_blendv_epi8(stored, depth, *passed);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(depthAt),
                         _mm_packus_epi32(_mm256_castsi256_si128(kept), _mm256_extracti128_si256(kept, 1)));
    }
    return passBits;
}

// Where the texels of one block's eight pixels lie, from u/w, v/w and w (1 / (1/w), rounded): the offset
// of the byte before each texel (−1 for texel 0). Every lane's index is clamped into the texture, so any
// lanes may be taken.
__attribute__((always_inline)) inline __m256i texelPlaces(__m256 uv, __m256 vv, __m256 w, const ZuBlock8& b) {
    // Texel indices: size × t is exact in float for a power-of-two size, so clamping it into [1, size] (a NaN
    // takes 1) and truncating gives the index + 1 of the double form.
    const __m256 su = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(b.width, _mm256_mul_ps(uv, w)), b.one), b.width);
    const __m256 sv = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(b.height, _mm256_mul_ps(vv, w)), b.one), b.height);
    // (row + 1) · width + col + 1 = texel + width + 1, and from it the byte before the texel.
    const __m256i biased = _mm256_add_epi32(_mm256_sll_epi32(_mm256_cvttps_epi32(sv), b.widthShift),
                                            _mm256_cvttps_epi32(su));
    return _mm256_sub_epi32(_mm256_add_epi32(biased, _mm256_slli_epi32(biased, 1)), b.bias);
}

// The texels at the places of texelPlaces, each in bytes 1 to 3 of its lane (blue, green, red).
__attribute__((always_inline)) inline __m256i fetchTexels(__m256i before, const ZuBlock8& b) {
    // Four bytes read from one byte before the texel never leave the texture and hold its blue, green and
    // red bytes in bytes 1, 2 and 3. Texel 0 has no byte before it: its bytes are read from the texel itself
    // and moved up one byte (before is −1 there, and only there below zero).
    const __m256i from = _mm256_max_epi32(before, _mm256_setzero_si256());
    const __m256i shift = _mm256_slli_epi32(_mm256_srli_epi32(before, 31), 3);
    return _mm256_sllv_epi32(gatherTexels(b.texels, from), shift);
}

// Writes the block's pixels that passed the depth test from their texels and colour accumulators.
__attribute__((always_inline)) inline void writeTexels(uint8_t* color, __m256i fetched, __m256i red, __m256i green,
                                                       __m256i blue, __m256i passed, int passBits) {
    // M(c, t) = (c·t + 128) >> 8 = (c · 128t + 2^14) >> 15, the rounded high product of 16-bit lanes, c the
    // high half of the 16.16 accumulator. The low byte of a product holds M's low 8 bits, for any c, as the
    // pixel loop keeps them. Blue and green share one product: c of blue in the low half of the lane, of
    // green in the high half, against 128t of each (their texel bytes put in bytes 1 and 3, halved).
    const __m256i blueGreenC = _mm256_blend_epi16(_mm256_srli_epi32(blue, 16), green, 0xAA);
    const __m256i toBlueGreen = _mm256_setr_epi8(-1, 1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14,  //
                                                 -1, 1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14);
    const __m256i blueGreenT = _mm256_srli_epi16(_mm256_shuffle_epi8(fetched, toBlueGreen), 1);
    const __m256i redT = _mm256_slli_epi32(_mm256_srli_epi32(fetched, 24), 23);
    // Blue's M in byte 0, green's in byte 2, and red's (byte 2 of its product) moved to byte 1: packPixels
    // takes bytes 0, 2 and 1 of each lane.
    const __m256i pixels = _mm256_blendv_epi8(_mm256_mulhrs_epi16(blueGreenC, blueGreenT),
                                              _mm256_srli_epi32(_mm256_mulhrs_epi16(red, redT), 8),
                                              _mm256_set1_epi32(0x0000FF00));
    writePixels(color, pixels, passed, passBits);
}

// Fills the pixels of one block in lanes from their texels, and adds those that passed the depth test to
// passedCount; false, changing nothing, when a lane's depth has no 32-bit value.
__attribute__((always_inline)) inline bool fillFetched8(uint8_t* color, uint16_t* depthAt, __m256i depth,
                                                        __m256i fetched, __m256i red, __m256i green, __m256i blue,
                                                        const ZuBlock8& b, int32_t& passedCount) {
    __m256i passed;
    const int passBits = testDepths(depthAt, depth, b, &passed);
    if (passBits < 0) return false;
    passedCount += __builtin_popcount(uint32_t(passBits));
    if (passBits != 0) writeTexels(color, fetched, red, green, blue, passed, passBits);
    return true;
}

// The lanes of fillBlocksAhead: eight pixels, no part blocks (the pixel loop takes a span's last pixels).
struct ZuLanes8 {
    using Floats = __m256;
    using Ints = __m256i;
    using Texels = __m256i;
    using Block = ZuBlock8;
    static constexpr int32_t kLanes = 8;

    static Block block(const ZuBlockTexels& texels, double depthMax) {
        return ZuBlock8{_mm256_set1_pd(depthMax),
                        _mm256_set1_pd(0.5),
                        _mm256_set1_ps(1.0f),
                        _mm256_set1_ps(float(texels.width)),
                        _mm256_set1_ps(float(texels.height)),
                        _mm_cvtsi32_si128(texels.widthShift),
                        _mm256_set1_epi32(3 * (texels.width + 1) + 1),
                        held(_mm256_set1_epi32(INT32_MIN)),
                        texels.texels};
    }
    static __m256 indices() { return _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f); }
    static Floats broadcast(float x) { return _mm256_set1_ps(x); }
    static Ints broadcast(int32_t x) { return _mm256_set1_epi32(x); }
    static Floats add(Floats a, Floats b) { return _mm256_add_ps(a, b); }
    static Ints add(Ints a, Ints b) { return _mm256_add_epi32(a, b); }
    static Floats load(const float* p) { return _mm256_load_ps(p); }
    static void store(float* p, Floats v) { _mm256_store_ps(p, v); }
    // x + k·d in lane k, lane 0 x itself (x + 0·d is +0 for −0).
    static Floats runLanes(float x, float d) {
        const __m256 sums = _mm256_add_ps(_mm256_set1_ps(x), _mm256_mul_ps(indices(), _mm256_set1_ps(d)));
        return _mm256_blend_ps(sums, _mm256_set1_ps(x), 1);
    }
    // Lanes from `from` on take x + (k − from)·d; those before keep run's.
    static Floats fromLane(Floats run, float x, float d, int32_t from) {
        const __m256 k = _mm256_sub_ps(indices(), _mm256_set1_ps(float(from)));
        const __m256 second = _mm256_add_ps(_mm256_set1_ps(x), _mm256_mul_ps(k, _mm256_set1_ps(d)));
        const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256 later = _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, _mm256_set1_epi32(from - 1)));
        return _mm256_blendv_ps(run, second, later);
    }
    // Lane k holds the accumulator k pixels on: integer sums land the same in any order.
    static Ints accumulators(int32_t acc, int32_t step) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        return _mm256_add_epi32(_mm256_set1_epi32(acc), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
    }
    static float laneOf(Floats v, int64_t k) {
        return _mm256_cvtss_f32(_mm256_permutevar8x32_ps(v, _mm256_set1_epi32(int32_t(k))));
    }
    static int32_t laneOf(Ints v, int64_t k) {
        return _mm256_cvtsi256_si32(_mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(int32_t(k))));
    }
    static Floats reciprocal(Floats oneOverW, const Block& b) { return _mm256_div_ps(b.one, oneOverW); }
    __attribute__((always_inline)) static Ints texelPlaces(Floats uOverW, Floats vOverW, Floats w, const Block& b) {
        return ::texelPlaces(uOverW, vOverW, w, b);
    }
    __attribute__((always_inline)) static Texels fetchAt(Ints places, const Block& b) { return fetchTexels(places, b); }
    __attribute__((always_inline)) static Ints depths(Floats z, const Block& b) { return depthLanes(z, b); }
    __attribute__((always_inline)) static bool fillFetched(uint8_t* color, uint16_t* depthAt, Ints depths,
                                                           Texels texels, Ints red, Ints green, Ints blue,
                                                           const Block& b, int32_t& passed) {
        return fillFetched8(color, depthAt, depths, texels, red, green, blue, b, passed);
    }
};

}  // namespace

namespace zu {

void fillTexturedBlocksAvx2(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    fillBlocksAhead<ZuLanes8>(run, texels, depthMax);
}

void laneSumsAvx2(float x, float s, int32_t count, float* out) { laneSums<ZuLanes8>(x, s, count, out); }

}  // namespace zu

#endif
