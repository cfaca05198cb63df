// Textured span blocks: eight pixels at a time in SIMD lanes, for the 16-bit depth buffer and 24-bit
// textures of power-of-two size, giving exactly the pixels and depths of the pixel-by-pixel loop.
#pragma once

#include <cstdint>

struct ZuTexture;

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
};

// The sampler's view of a texture that blocks can serve.
struct ZuBlockTexels {
    const uint8_t* texels;
    int32_t width;
    int32_t height;
    int32_t widthShift;  // width = 1 << widthShift
};

// True when the texture has 24 bits per texel and width and height are powers of two from 2 to 2^12;
// out then describes it. Such a size times a texture coordinate is exact in float.
bool ZuBlockTexelsOf(const ZuTexture* texture, ZuBlockTexels* out);

// True when the processor has the lanes that fillTexturedBlocks uses.
bool ZuTexturedBlocksAvailable();

// Fills whole blocks of eight pixels from the run's current pixel while eight or more are left and the
// block's depths all lie in 0 … 65535, and leaves the run at the first pixel it did not fill, with every
// quantity where the pixel-by-pixel loop would have it.
void fillTexturedBlocks(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax);
