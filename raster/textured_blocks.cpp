// Textured span blocks: eight pixels per step in 256-bit lanes, exactly the arithmetic of the pixel loop.
#include "raster/textured_blocks.h"

#include <cmath>
#include <cstring>

#include "device/device.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZU_TEXTURED_BLOCKS 1
#endif

namespace {

bool isPowerOfTwo(int32_t size) { return size >= 2 && size <= 4096 && (size & (size - 1)) == 0; }

}  // namespace

bool ZuBlockTexelsOf(const ZuTexture* texture, ZuBlockTexels* out) {
    if (texture->infoHeader.bitCount != 24 || !texture->texels) return false;
    const int32_t width = texture->infoHeader.width, height = texture->infoHeader.height;
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) return false;
    *out = ZuBlockTexels{texture->texels, width, height, __builtin_ctz(uint32_t(width))};
    return true;
}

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

// The eight sums x, x + s, (x + s) + s, … of one float stepped pixel by pixel, each rounded, and the ninth,
// taken at once where that is exact. A zero step leaves every sum after the first at x + s. Otherwise, while
// every sum stays in the binade of a normal x (one sign and exponent), x + s rounds to x + d for the one
// multiple d of the binade's unit in the last place nearest s, the same at every step unless s lies exactly
// halfway between two multiples; the sums are then x + k·d, which float gives exactly. Landing on the
// binade's lowest value is left out: below it the spacing halves and a sum could round to a value that
// x + k·d misses. So is staying on it: with d = 0 there, a step toward zero of more than a quarter unit
// rounds to the value below. d depends on the binade alone, so it is kept until the sums move to another
// binade.
struct ZuLaneSums {
    float step;
    uint32_t binade;  // sign and exponent bits d was made for; 0 for none
    bool exact;       // d serves: no tie, a normal binade
    float d;
    __m256 kd;        // k·d in lane k
};

inline ZuLaneSums laneSums(float step) { return ZuLaneSums{step, 0, false, 0.0f, __m256{}}; }

__attribute__((target("avx2"))) inline bool stepLanes(ZuLaneSums& sums, float x, __m256* lanes, float* next) {
    const float s = sums.step;
    if (s == 0.0f) {
        const float later = x + s;
        *lanes = _mm256_blend_ps(_mm256_set1_ps(later), _mm256_set1_ps(x), 1);
        *next = later;
        return true;
    }
    const uint32_t binade = floatBits(x) >> 23;
    if (binade != sums.binade) {
        sums.binade = binade;
        const uint32_t exponent = binade & 0xFF;
        sums.exact = exponent > 24 && exponent < 255;
        if (sums.exact) {
            // The binade's middle value plus s stays in the binade for any s a block can take (a larger one
            // leaves it within eight steps), so it rounds s to the binade's multiples.
            const float middle = bitsFloat(binade << 23 | 0x400000);
            sums.d = (middle + s) - middle;
            const double ulp = double(bitsFloat((exponent - 23) << 23));
            sums.exact = std::fabs(double(s) - double(sums.d)) < 0.5 * ulp;  // no tie, no NaN
            const __m256 steps = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
            sums.kd = _mm256_mul_ps(steps, _mm256_set1_ps(sums.d));
        }
    }
    if (!sums.exact) return false;
    const float last = x + 8.0f * sums.d;
    const uint32_t lastBits = floatBits(last);
    if ((lastBits >> 23) != binade) return false;
    if ((lastBits & 0x7FFFFF) == 0) return false;
    *lanes = _mm256_add_ps(_mm256_set1_ps(x), sums.kd);
    *next = last;
    return true;
}

__attribute__((target("avx2"))) bool eightSumsAvx2(float x, float s, float out[9]) {
    ZuLaneSums sums = laneSums(s);
    __m256 lanes;
    if (!stepLanes(sums, x, &lanes, &out[8])) return false;
    _mm256_storeu_ps(out, lanes);
    return true;
}

// Lane k holds the accumulator k pixels on: integer sums land the same in any order.
__attribute__((target("avx2"))) inline __m256i laneAccumulators(int32_t acc, int32_t step) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(acc), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
}

__attribute__((target("avx2"))) void fillBlocksAvx2(ZuTexturedRun* run, const ZuBlockTexels& texels,
                                                     double depthMax) {
    float z = run->value[0], uOverW = run->value[1], vOverW = run->value[2], oneOverW = run->value[3];
    const float zStep = run->step[0], uStep = run->step[1], vStep = run->step[2], wStep = run->step[3];

    const __m256d scale = _mm256_set1_pd(depthMax);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d zeroDepth = _mm256_setzero_pd();
    const __m256d depthLimit = _mm256_set1_pd(65536.0);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 width = _mm256_set1_ps(float(texels.width));
    const __m256 height = _mm256_set1_ps(float(texels.height));
    const __m256i oneInt = _mm256_set1_epi32(1);
    const __m256i zeroInt = _mm256_setzero_si256();
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i roundHalf = _mm256_set1_epi32(128);
    const __m256i eight = _mm256_set1_epi32(8);
    const __m128i widthShift = _mm_cvtsi32_si128(texels.widthShift);

    __m256i red = laneAccumulators(run->red, run->redStep);
    __m256i green = laneAccumulators(run->green, run->greenStep);
    __m256i blue = laneAccumulators(run->blue, run->blueStep);
    const __m256i redBlock = _mm256_set1_epi32(run->redStep * 8);
    const __m256i greenBlock = _mm256_set1_epi32(run->greenStep * 8);
    const __m256i blueBlock = _mm256_set1_epi32(run->blueStep * 8);

    alignas(32) float zs[8], us[8], vs[8], ws[8];
    ZuLaneSums zSums = laneSums(zStep), uSums = laneSums(uStep), vSums = laneSums(vStep), wSums = laneSums(wStep);
    uint8_t* color = run->color;
    uint16_t* depthAt = run->depth;
    int32_t pixelsLeft = run->pixels;
    while (pixelsLeft >= 8) {
        // The float sums are rounded after every addition; the lanes take them at once where that is
        // exact, and otherwise from one pixel at a time.
        __m256 zv, uv, vv, wv;
        float zNext, uNext, vNext, wNext;
        if (!(stepLanes(zSums, z, &zv, &zNext) && stepLanes(uSums, uOverW, &uv, &uNext) &&
              stepLanes(vSums, vOverW, &vv, &vNext) && stepLanes(wSums, oneOverW, &wv, &wNext))) {
            zNext = z;
            uNext = uOverW;
            vNext = vOverW;
            wNext = oneOverW;
            for (int k = 0; k < 8; ++k) {
                zs[k] = zNext;
                us[k] = uNext;
                vs[k] = vNext;
                ws[k] = wNext;
                zNext += zStep;
                uNext += uStep;
                vNext += vStep;
                wNext += wStep;
            }
            zv = _mm256_load_ps(zs);
            uv = _mm256_load_ps(us);
            vv = _mm256_load_ps(vs);
            wv = _mm256_load_ps(ws);
        }

        // D = trunc(depthMax × z + 0.5) in double; a block with any D outside 0 … 65535 is left to the
        // pixel loop.
        const __m256d lowZ = _mm256_cvtps_pd(_mm256_castps256_ps128(zv));
        const __m256d highZ = _mm256_cvtps_pd(_mm256_extractf128_ps(zv, 1));
        const __m256d lowDepth = _mm256_add_pd(_mm256_mul_pd(lowZ, scale), half);
        const __m256d highDepth = _mm256_add_pd(_mm256_mul_pd(highZ, scale), half);
        const __m256d lowFits = _mm256_and_pd(_mm256_cmp_pd(lowDepth, zeroDepth, _CMP_GE_OQ),
                                              _mm256_cmp_pd(lowDepth, depthLimit, _CMP_LT_OQ));
        const __m256d highFits = _mm256_and_pd(_mm256_cmp_pd(highDepth, zeroDepth, _CMP_GE_OQ),
                                               _mm256_cmp_pd(highDepth, depthLimit, _CMP_LT_OQ));
        if ((_mm256_movemask_pd(lowFits) & _mm256_movemask_pd(highFits)) != 0xF) break;
        const __m256i depth = _mm256_set_m128i(_mm256_cvttpd_epi32(highDepth), _mm256_cvttpd_epi32(lowDepth));

        // A pixel passes when D is not above the stored depth; only passing pixels change.
        const __m256i stored = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depthAt)));
        const __m256i failed = _mm256_cmpgt_epi32(depth, stored);
        const int failBits = _mm256_movemask_ps(_mm256_castsi256_ps(failed));
        if (failBits != 0xFF) {
            const __m256i kept = _mm256_blendv_epi8(depth, stored, failed);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depthAt),
                             _mm_packus_epi32(_mm256_castsi256_si128(kept), _mm256_extracti128_si256(kept, 1)));

            // Texel indices: size × t is exact in float for a power-of-two size, so clamping it into
            // [1, size] (a NaN takes 1) and truncating gives the index + 1 of the double form.
            const __m256 w = _mm256_div_ps(one, wv);
            const __m256 u = _mm256_mul_ps(uv, w);
            const __m256 v = _mm256_mul_ps(vv, w);
            const __m256 su = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(width, u), one), width);
            const __m256 sv = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(height, v), one), height);
            const __m256i col = _mm256_sub_epi32(_mm256_cvttps_epi32(su), oneInt);
            const __m256i row = _mm256_sub_epi32(_mm256_cvttps_epi32(sv), oneInt);
            const __m256i texel = _mm256_add_epi32(_mm256_sll_epi32(row, widthShift), col);
            const __m256i offset = _mm256_add_epi32(texel, _mm256_slli_epi32(texel, 1));

            // Four bytes read from one byte before the texel (from the texel itself for texel 0) never
            // leave the texture and hold its blue, green and red bytes.
            const __m256i from = _mm256_max_epi32(_mm256_sub_epi32(offset, oneInt), zeroInt);
            const __m256i shift = _mm256_and_si256(_mm256_cmpgt_epi32(offset, zeroInt), eight);
            const __m256i fetched = _mm256_srlv_epi32(gatherTexels(texels.texels, from), shift);

            // M(c, t) = (c·t + 128) >> 8; c·t fits 16 bits, so the 16-bit product of each lane is exact.
            const __m256i tBlue = _mm256_and_si256(fetched, byteMask);
            const __m256i tGreen = _mm256_and_si256(_mm256_srli_epi32(fetched, 8), byteMask);
            const __m256i tRed = _mm256_and_si256(_mm256_srli_epi32(fetched, 16), byteMask);
            const __m256i mBlue = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_mullo_epi16(_mm256_srai_epi32(blue, 16), tBlue), roundHalf), 8);
            const __m256i mGreen = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_mullo_epi16(_mm256_srai_epi32(green, 16), tGreen), roundHalf), 8);
            const __m256i mRed = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_mullo_epi16(_mm256_srai_epi32(red, 16), tRed), roundHalf), 8);
            const __m256i pixels =
                _mm256_or_si256(mBlue, _mm256_or_si256(_mm256_slli_epi32(mGreen, 8), _mm256_slli_epi32(mRed, 16)));

            const __m256i passed = _mm256_xor_si256(failed, _mm256_set1_epi32(-1));
            const int passBits = ~failBits & 0xFF;
            writePixels(color, _mm256_castsi256_si128(pixels), _mm256_castsi256_si128(passed), passBits & 0xF);
            writePixels(color + 12, _mm256_extracti128_si256(pixels, 1), _mm256_extracti128_si256(passed, 1),
                        passBits >> 4);
        }

        red = _mm256_add_epi32(red, redBlock);
        green = _mm256_add_epi32(green, greenBlock);
        blue = _mm256_add_epi32(blue, blueBlock);
        z = zNext;
        uOverW = uNext;
        vOverW = vNext;
        oneOverW = wNext;
        color += 24;
        depthAt += 8;
        pixelsLeft -= 8;
    }
    run->color = color;
    run->depth = depthAt;
    run->pixels = pixelsLeft;
    run->red = _mm256_cvtsi256_si32(red);
    run->green = _mm256_cvtsi256_si32(green);
    run->blue = _mm256_cvtsi256_si32(blue);
    run->value[0] = z;
    run->value[1] = uOverW;
    run->value[2] = vOverW;
    run->value[3] = oneOverW;
}

}  // namespace

bool ZuEightSums(float x, float s, float out[9]) {
    if (!ZuTexturedBlocksAvailable()) return false;
    return eightSumsAvx2(x, s, out);
}

bool ZuTexturedBlocksAvailable() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

void fillTexturedBlocks(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    fillBlocksAvx2(run, texels, depthMax);
}

#else

bool ZuTexturedBlocksAvailable() { return false; }

bool ZuEightSums(float, float, float*) { return false; }

void fillTexturedBlocks(ZuTexturedRun*, const ZuBlockTexels&, double) {}

#endif
