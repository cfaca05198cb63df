// The textured pixel loop for power-of-two textures on the 16-bit depth buffer: texturedPixels (textured.cpp),
// which it must equal byte for byte, with the texel index in float, where size × t is exact, and the depth
// value's common case without the 64-bit range test.
#include <cstddef>

#include "raster/textured_plan.h"

namespace zu {

// Works on local copies of the run's position, colours and floats and writes them back at the end
// with pixels at 0, so the run stands at the pixel after its last. The accumulators step on every
// pixel, passed or failed, while the divide and the texel work are done only where the depth test
// passes.
void powerOfTwoPixels(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax) {
    const float width = float(texels.width), height = float(texels.height);
    const int32_t widthShift = texels.widthShift;
    uint8_t* p = run->color;
    uint16_t* depth = run->depth;
    int32_t r = run->red, g = run->green, b = run->blue;
    float z = run->value[0], uOverW = run->value[1], vOverW = run->value[2], oneOverW = run->value[3];
    const int32_t rStep = run->redStep, gStep = run->greenStep, bStep = run->blueStep;
    const float zStep = run->step[0], uStep = run->step[1], vStep = run->step[2], wStep = run->step[3];
    const uint8_t* const texelBytes = texels.texels;
    const int32_t pixels = run->pixels;
    int32_t passed = 0;
    for (int32_t i = 0; i < pixels; ++i, p += 3, ++depth) {
        const double scaled = depthMax * double(z) + 0.5;
        uint32_t d;
        bool pass;
        // In this range a 32-bit truncation gives the same D as depthValue: 300.7 becomes 300,
        // which passes against a stored 300. A NaN fails both comparisons and takes the other
        // branch.
        if (scaled >= 0.0 && scaled < 65536.0) {
            d = uint32_t(int32_t(scaled));
            pass = d <= uint32_t(*depth);
        } else {
            // Values just below 0 can still pass, since -0.5 truncates to 0. When depthValue
            // returns false d is unset, and the && keeps it from being read.
            pass = depthValue(depthMax, z, &d) && !(uint32_t(*depth) < d);
        }
        if (pass) {
            ++passed;
            *depth = uint16_t(d);
            const float w = 1.0f / oneOverW;
            const int32_t col = ZuTexelIndexPowerOfTwo(width, uOverW * w);
            const int32_t row = ZuTexelIndexPowerOfTwo(height, vOverW * w);
            // With widthShift 6, row 2 and col 5 give texel 133, at byte 399.
            const uint8_t* t = texelBytes + size_t((row << widthShift) + col) * 3;
            p[0] = uint8_t(ZuModulateByte(uint32_t(b >> 16), t[0]));
            p[1] = uint8_t(ZuModulateByte(uint32_t(g >> 16), t[1]));
            p[2] = uint8_t(ZuModulateByte(uint32_t(r >> 16), t[2]));
        }
        r += rStep;
        g += gStep;
        b += bStep;
        z += zStep;
        uOverW += uStep;
        vOverW += vStep;
        oneOverW += wStep;
    }
    run->color = p;
    run->depth = depth;
    run->pixels = 0;
    run->depthPassed += passed;
    run->red = r;
    run->green = g;
    run->blue = b;
    run->value[0] = z;
    run->value[1] = uOverW;
    run->value[2] = vOverW;
    run->value[3] = oneOverW;
}

}  // namespace zu
