// The textured span in blocks of four pixels in WebAssembly's 128-bit lanes: fillBlocks
// (textured_block_lanes.h) over these lanes equals powerOfTwoPixels (textured_power_of_two.cpp) byte for
// byte. Compiled only for WebAssembly with SIMD128 (-msimd128).
#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <cstdint>
#include <cstring>

#include "raster/textured_block_lanes.h"

namespace {

// The driver tells float lanes from integer lanes by their type; both are one v128_t.
struct ZuFloats4 {
    v128_t v;
};
struct ZuInts4 {
    v128_t v;
};

inline int32_t load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Four pixels of 32-bit lanes (blue, green, red, unused) packed to their 12 bytes.
inline v128_t packPixels(v128_t pixels) {
    return wasm_i8x16_shuffle(pixels, pixels, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
}

inline void store12(uint8_t* p, v128_t bytes) {
    wasm_v128_store64_lane(p, bytes, 0);
    wasm_v128_store32_lane(p + 8, bytes, 2);
}

// Writes the 12 bytes of four pixels where their lanes passed the depth test.
inline void writePixels(uint8_t* p, v128_t pixels, v128_t passed, int passBits) {
    const v128_t bytes = packPixels(pixels);
    if (passBits == 0xF) {
        store12(p, bytes);
    } else {
        const v128_t old = wasm_v128_load32_lane(p + 8, wasm_v128_load64_zero(p), 2);
        store12(p, wasm_v128_bitselect(bytes, old, packPixels(passed)));
    }
}

// What every four-pixel block of a span uses.
struct ZuBlock4 {
    v128_t scale;   // depthMax, two doubles
    v128_t half;    // 0.5, two doubles
    v128_t lowest;  // the depth's 32-bit range, open at both ends, two doubles
    v128_t highest;
    v128_t one;
    v128_t width;
    v128_t height;
    int32_t widthShift;
    const uint8_t* texels;
};

// x > low ? x : low, then < high ? · : high: the float texel clamp of ZuTexelIndexPowerOfTwo, NaN to low.
inline v128_t clampScaled(v128_t x, v128_t low, v128_t high) {
    const v128_t raised = wasm_v128_bitselect(x, low, wasm_f32x4_gt(x, low));
    return wasm_v128_bitselect(raised, high, wasm_f32x4_lt(raised, high));
}

// Fills the pixels of one block in lanes and adds those that passed the depth test to passedCount; false,
// changing nothing, when a lane's depth has no 32-bit value.
__attribute__((always_inline)) inline bool fillBlock4(uint8_t* color, uint16_t* depthAt, v128_t zv, v128_t uv,
                                                      v128_t vv, v128_t wv, v128_t red, v128_t green, v128_t blue,
                                                      const ZuBlock4& b, int32_t& passedCount) {
    // D = trunc(depthMax × z + 0.5) in double. A D inside 32 bits is the pixel loop's (any D above 65535, or
    // negative as unsigned, fails against every stored depth there too); NaN and values beyond 32 bits, which
    // these lanes would saturate, are left to the pixel loop.
    const v128_t lowDepth = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(zv), b.scale), b.half);
    const v128_t highDepth = wasm_f64x2_add(
        wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(zv, zv, 2, 3, 2, 3)), b.scale), b.half);
    const v128_t inRange =
        wasm_v128_and(wasm_v128_and(wasm_f64x2_gt(lowDepth, b.lowest), wasm_f64x2_lt(lowDepth, b.highest)),
                      wasm_v128_and(wasm_f64x2_gt(highDepth, b.lowest), wasm_f64x2_lt(highDepth, b.highest)));
    if (!wasm_i64x2_all_true(inRange)) return false;
    const v128_t depth = wasm_i32x4_shuffle(wasm_i32x4_trunc_sat_f64x2_zero(lowDepth),
                                            wasm_i32x4_trunc_sat_f64x2_zero(highDepth), 0, 1, 4, 5);

    // A pixel passes when D is not above the stored depth (as unsigned); only passing pixels change.
    const v128_t stored = wasm_u32x4_load16x4(depthAt);
    const v128_t passed = wasm_i32x4_eq(wasm_u32x4_min(depth, stored), depth);
    const int passBits = int(wasm_i32x4_bitmask(passed));
    passedCount += __builtin_popcount(uint32_t(passBits));
    if (passBits == 0) return true;
    wasm_v128_store64_lane(depthAt, wasm_u16x8_narrow_i32x4(wasm_v128_bitselect(depth, stored, passed), stored), 0);

    // Texel indices: size × t is exact in float for a power-of-two size, so clamping it into [1, size] (a NaN
    // takes 1) and truncating gives the index + 1 of the double form.
    const v128_t w = wasm_f32x4_div(b.one, wv);
    const v128_t su = clampScaled(wasm_f32x4_mul(b.width, wasm_f32x4_mul(uv, w)), b.one, b.width);
    const v128_t sv = clampScaled(wasm_f32x4_mul(b.height, wasm_f32x4_mul(vv, w)), b.one, b.height);
    const v128_t oneInt = wasm_i32x4_splat(1);
    const v128_t col = wasm_i32x4_sub(wasm_i32x4_trunc_sat_f32x4(su), oneInt);
    const v128_t row = wasm_i32x4_sub(wasm_i32x4_trunc_sat_f32x4(sv), oneInt);
    const v128_t texel = wasm_i32x4_add(wasm_i32x4_shl(row, uint32_t(b.widthShift)), col);
    const v128_t offset = wasm_i32x4_add(texel, wasm_i32x4_shl(texel, 1));

    // Four bytes read from one byte before the texel (from the texel itself for texel 0) never leave the
    // texture and hold its blue, green and red bytes.
    const v128_t zeroInt = wasm_i32x4_splat(0);
    const v128_t from = wasm_i32x4_max(wasm_i32x4_sub(offset, oneInt), zeroInt);
    const v128_t gathered =
        wasm_i32x4_make(load4(b.texels + wasm_i32x4_extract_lane(from, 0)), load4(b.texels + wasm_i32x4_extract_lane(from, 1)),
                        load4(b.texels + wasm_i32x4_extract_lane(from, 2)), load4(b.texels + wasm_i32x4_extract_lane(from, 3)));
    const v128_t fetched = wasm_v128_bitselect(wasm_u32x4_shr(gathered, 8), gathered, wasm_i32x4_gt(offset, zeroInt));

    // M(c, t) = (c·t + 128) >> 8, each kept to its byte as the pixel loop stores it.
    const v128_t byteMask = wasm_i32x4_splat(0xFF);
    const v128_t roundHalf = wasm_i32x4_splat(128);
    const auto modulate = [&](v128_t accumulator, v128_t texelByte) {
        const v128_t product = wasm_i32x4_mul(wasm_i32x4_shr(accumulator, 16), wasm_v128_and(texelByte, byteMask));
        return wasm_v128_and(wasm_u32x4_shr(wasm_i32x4_add(product, roundHalf), 8), byteMask);
    };
    const v128_t mBlue = modulate(blue, fetched);
    const v128_t mGreen = modulate(green, wasm_u32x4_shr(fetched, 8));
    const v128_t mRed = modulate(red, wasm_u32x4_shr(fetched, 16));
    const v128_t pixels = wasm_v128_or(mBlue, wasm_v128_or(wasm_i32x4_shl(mGreen, 8), wasm_i32x4_shl(mRed, 16)));

    writePixels(color, pixels, passed, passBits);
    return true;
}

// The lanes of fillBlocks: four pixels, no part blocks (the pixel loop takes a span's last pixels).
struct ZuLanes4 {
    using Floats = ZuFloats4;
    using Ints = ZuInts4;
    using Mask = int;  // every block is whole
    using Block = ZuBlock4;
    static constexpr int32_t kLanes = 4;
    static constexpr bool kPartBlocks = false;

    static Block block(const ZuBlockTexels& texels, double depthMax) {
        return ZuBlock4{wasm_f64x2_splat(depthMax),
                        wasm_f64x2_splat(0.5),
                        wasm_f64x2_splat(-2147483648.0),
                        wasm_f64x2_splat(2147483648.0),
                        wasm_f32x4_splat(1.0f),
                        wasm_f32x4_splat(float(texels.width)),
                        wasm_f32x4_splat(float(texels.height)),
                        texels.widthShift,
                        texels.texels};
    }
    static v128_t indices() { return wasm_f32x4_make(0.0f, 1.0f, 2.0f, 3.0f); }
    static Floats broadcast(float x) { return {wasm_f32x4_splat(x)}; }
    static Ints broadcast(int32_t x) { return {wasm_i32x4_splat(x)}; }
    static Floats add(Floats a, Floats b) { return {wasm_f32x4_add(a.v, b.v)}; }
    static Ints add(Ints a, Ints b) { return {wasm_i32x4_add(a.v, b.v)}; }
    static Floats load(const float* p) { return {wasm_v128_load(p)}; }
    static void store(float* p, Floats v) { wasm_v128_store(p, v.v); }
    // x + k·d in lane k, lane 0 x itself (x + 0·d is +0 for −0).
    static Floats runLanes(float x, float d) {
        const v128_t sums = wasm_f32x4_add(wasm_f32x4_splat(x), wasm_f32x4_mul(indices(), wasm_f32x4_splat(d)));
        return {wasm_f32x4_replace_lane(sums, 0, x)};
    }
    // Lanes from `from` on take x + (k − from)·d; those before keep run's.
    static Floats fromLane(Floats run, float x, float d, int32_t from) {
        const v128_t k = wasm_f32x4_sub(indices(), wasm_f32x4_splat(float(from)));
        const v128_t second = wasm_f32x4_add(wasm_f32x4_splat(x), wasm_f32x4_mul(k, wasm_f32x4_splat(d)));
        const v128_t later = wasm_i32x4_gt(wasm_i32x4_make(0, 1, 2, 3), wasm_i32x4_splat(from - 1));
        return {wasm_v128_bitselect(second, run.v, later)};
    }
    // Lane k holds the accumulator k pixels on: integer sums land the same in any order.
    static Ints accumulators(int32_t acc, int32_t step) {
        return {wasm_i32x4_add(wasm_i32x4_splat(acc), wasm_i32x4_mul(wasm_i32x4_make(0, 1, 2, 3), wasm_i32x4_splat(step)))};
    }
    static float laneOf(Floats v, int64_t k) {
        alignas(16) float lanes[4];
        wasm_v128_store(lanes, v.v);
        return lanes[k];
    }
    static int32_t laneOf(Ints v, int64_t k) {
        alignas(16) int32_t lanes[4];
        wasm_v128_store(lanes, v.v);
        return lanes[k];
    }
    static Mask firstLanes(int32_t) { return 0xF; }
    __attribute__((always_inline)) static bool fillBlock(uint8_t* color, uint16_t* depthAt, Mask, Floats z,
                                                         Floats uOverW, Floats vOverW, Floats oneOverW, Ints red,
                                                         Ints green, Ints blue, const Block& b, int32_t& passed) {
        return fillBlock4(color, depthAt, z.v, uOverW.v, vOverW.v, oneOverW.v, red.v, green.v, blue.v, b, passed);
    }
};

}  // namespace

namespace zu {

void fillTexturedBlocksSimd128(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    fillBlocks<ZuLanes4>(run, texels, depthMax);
}

void laneSumsSimd128(float x, float s, int32_t count, float* out) { laneSums<ZuLanes4>(x, s, count, out); }

}  // namespace zu

#endif
