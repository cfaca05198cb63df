// Textured span blocks: eight or sixteen pixels at a time in SIMD lanes, for the 16-bit depth buffer and
// 24-bit textures of power-of-two size, giving exactly the pixels and depths of the pixel-by-pixel loop
// powerOfTwoPixels. The run record and texture view they share with the packed pixel loops, the lane
// choice, and the sums the lanes take.
#pragma once

#include <atomic>
#include <cstdint>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

#include "device/device.h"

namespace zu {

// A textured span from its current pixel on: where it writes, what is left, and every stepped quantity.
struct ZuTexturedRun {
    uint8_t* color;     // the current pixel's blue byte
    uint16_t* depth;    // the current pixel's depth
    int32_t pixels;     // pixels left, the current one included
    int32_t red;        // 16.16 colour accumulators at the current pixel
    int32_t green;
    int32_t blue;
    int32_t redStep;
    int32_t greenStep;
    int32_t blueStep;
    float value[4];     // z, uOverW, vOverW, oneOverW at the current pixel
    float step[4];
    int32_t depthPassed;  // pixels the fast loops filled that passed the depth test, added to as they go
};

// The sampler's view of a texture that blocks can serve.
struct ZuBlockTexels {
    const uint8_t* texels;
    int32_t width;
    int32_t height;
    int32_t widthShift;  // width = 1 << widthShift
};

// The texel index trunc(trunc(size × t) − 0.5), clamped into [0, size − 1], for a power-of-two size held as a
// float: size × t is exact in float, so clamping it into [1, size] (a NaN takes 1) and truncating gives the
// index + 1 of the double-precision form. The comparisons are those of the processor's max and min.
inline int32_t ZuTexelIndexPowerOfTwo(float size, float t) {
    float scaled = size * t;
    scaled = scaled > 1.0f ? scaled : 1.0f;
    scaled = scaled < size ? scaled : size;
    return int32_t(scaled) - 1;
}

// M(c, t) = trunc(c × (1/256) × t + 0.5) in double, for bytes c and t: every step of the double form is exact,
// so it equals (c·t + 128) >> 8, and c·t + 128 stays below 2^16.
inline uint32_t ZuModulateByte(uint32_t c, uint32_t t) { return (c * t + 128) >> 8; }

// The number of steps k for which the sums x, x + s, (x + s) + s, … rounded one by one stay x + k·d,
// with d in *d: 2^30 for ever, 0 when the next sum must be added on its own.
int32_t ZuExactSumSteps(float x, float s, float* d);

// The index of the lowest bit set in a value that is not zero (GCC and clang builtin; MSVC intrinsic).
inline int32_t ZuLowestSetBit(uint32_t value) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index = 0;
    _BitScanForward(&index, value);
    return int32_t(index);
#else
    return __builtin_ctz(value);
#endif
}

// True when the texture has 24 bits per texel and width and height are powers of two from 2 to 2^12;
// out then describes it. Such a size times a texture coordinate is exact in float. Inline: the span filler
// asks it for every triangle, where a call and its separate branches cost more than the test.
inline bool ZuBlockTexelsOf(const ZuTexture* texture, ZuBlockTexels* out) {
    const uint32_t width = uint32_t(texture->infoHeader.width), height = uint32_t(texture->infoHeader.height);
    // size − 2 ≤ 4094 (unsigned) is 2 ≤ size ≤ 4096; size & (size − 1) clears the lowest bit set.
    const bool sides = width - 2u <= 4094u && height - 2u <= 4094u && ((width & (width - 1)) | (height & (height - 1))) == 0;
    if (!sides || texture->infoHeader.bitCount != 24 || !texture->texels) return false;
    *out = ZuBlockTexels{texture->texels, int32_t(width), int32_t(height), ZuLowestSetBit(width)};
    return true;
}

// The lanes fillTexturedBlocks fills with: none, eight pixels in 256 bits, sixteen in 512 bits (x86), four
// in WebAssembly's 128 bits.
enum class ZuBlockLanes { none, avx2, avx512, simd128 };

// The widest lanes the processor has.
ZuBlockLanes ZuWidestBlockLanes();

// Chooses the lanes fillTexturedBlocks uses from now on (the widest by default), so that tests can
// compare each with the pixel loop; false, changing nothing, when the processor lacks them.
bool ZuSetBlockLanes(ZuBlockLanes lanes);

// True when fillTexturedBlocks has lanes to fill with.
bool ZuTexturedBlocksAvailable();

// Fills the run's pixels in blocks from its current pixel, and leaves the run at the first pixel it did not
// fill, with every quantity where the pixel-by-pixel loop would have it. Blocks stop at a block with a
// depth beyond 32 bits (or NaN); eight-pixel blocks also with fewer than eight pixels left, while
// sixteen-pixel blocks fill the last pixels in a part block.
using ZuBlockFill = void (*)(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax);
void fillTexturedBlocks(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax);

// The filler of the chosen lanes, for a plan to call without asking again; null when there are none.
extern std::atomic<ZuBlockFill> zuChosenBlockFill;  // read through ZuChosenBlockFill
inline ZuBlockFill ZuChosenBlockFill() { return zuChosenBlockFill.load(std::memory_order_relaxed); }

// The first count sums from x by s as the blocks of the given lanes take them, block by block; false when
// the processor lacks the lanes.
bool ZuBlockLaneSums(ZuBlockLanes lanes, float x, float s, int32_t count, float* out);

// The fillers and sums of each lane width, defined by their own files where the build has the lanes.
void fillTexturedBlocksAvx2(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax);
void fillTexturedBlocksAvx512(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax);
void laneSumsAvx2(float x, float s, int32_t count, float* out);
void laneSumsAvx512(float x, float s, int32_t count, float* out);
void fillTexturedBlocksSimd128(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax);
void laneSumsSimd128(float x, float s, int32_t count, float* out);

}  // namespace zu

using namespace zu;
