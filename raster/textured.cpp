// Textured rasterizer: perspective-correct texels modulated by the Gouraud colour, depth-tested per pixel.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "device/device.h"
#include "raster/edge_walk.h"
#include "raster/raster.h"
#include "raster/textured_blocks.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define ZU_PACKED_PIXELS 1
#endif

namespace {

constexpr int kFloatCount = 4;  // z, uOverW, vOverW, oneOverW, in that order

// One edge of a textured half: the Gouraud quantities in 16.16 and the four floats stepped per row.
struct ZuTexturedEdge {
    ZuColorEdge color;
    float value[kFloatCount];
    float step[kFloatCount];
};

void loadFloats(const ZuScreenVertex& v, float* out) {
    out[0] = v.z;
    out[1] = v.uOverW;
    out[2] = v.vOverW;
    out[3] = v.oneOverW;
}

// (to[i] − from[i]) / count for the four floats. The packed subtraction and division round each lane as the
// scalar operations do, so every step is the one four scalar divisions give.
inline void floatSteps(const float* from, const float* to, float count, float* step) {
#if defined(__SSE2__)
    _mm_storeu_ps(step, _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(to), _mm_loadu_ps(from)), _mm_set1_ps(count)));
#else
    for (int i = 0; i < kFloatCount; ++i) step[i] = (to[i] - from[i]) / count;
#endif
}

ZuTexturedEdge makeTexturedEdge(const ZuScreenVertex& from, const ZuScreenVertex& to, int64_t rows) {
    ZuTexturedEdge e;
    e.color = makeColorEdge(from, to, rows);
    float end[kFloatCount];
    loadFloats(from, e.value);
    loadFloats(to, end);
    floatSteps(e.value, end, float(rows), e.step);
    return e;
}

void edgeAdvance(ZuTexturedEdge& e) {
    edgeAdvance(e.color);
    for (int i = 0; i < kFloatCount; ++i) e.value[i] += e.step[i];
}

// Each float is rounded after every addition, so skipped rows are added one by one to land on the value
// the row walk would hold. Once no value changes under its step (or has become NaN) none ever will, which
// bounds the work for any row count: a rising sum sticks within about 2^25 additions. The additions run in
// blocks between those checks.
void edgeSkip(ZuTexturedEdge& e, int64_t rows) {
    if (rows == 0) return;
    edgeSkip(e.color, rows);
    constexpr int64_t kBlock = 64;
    float z = e.value[0], uOverW = e.value[1], vOverW = e.value[2], oneOverW = e.value[3];
    const float zStep = e.step[0], uStep = e.step[1], vStep = e.step[2], wStep = e.step[3];
    auto settles = [](float value, float step) {
        const float next = value + step;
        return next == value || std::isnan(next);
    };
    for (int64_t left = rows; left > 0;) {
        const int64_t block = left < kBlock ? left : kBlock;
        for (int64_t r = 0; r < block; ++r) {
            z += zStep;
            uOverW += uStep;
            vOverW += vStep;
            oneOverW += wStep;
        }
        left -= block;
        if (settles(z, zStep) && settles(uOverW, uStep) && settles(vOverW, vStep) && settles(oneOverW, wStep)) break;
    }
    e.value[0] = z;
    e.value[1] = uOverW;
    e.value[2] = vOverW;
    e.value[3] = oneOverW;
}


// The sampler's view of one texture, hoisted out of the pixel loop.
struct ZuTexelSource {
    const uint8_t* texels;
    int32_t width;
    int32_t height;
    size_t texelBytes;
};

ZuTexelSource texelSource(const ZuTexture* texture) {
    return ZuTexelSource{texture->texels, texture->infoHeader.width, texture->infoHeader.height,
                         size_t(texture->infoHeader.bitCount / 8)};
}

// trunc(trunc(size × t) − 0.5) with the product in double, clamped into [0, size − 1]. For a = trunc(size × t)
// that is a − 1 for a ≥ 1 and a (then clamped to 0) below, so clamping the product into [1, size] first and
// subtracting 1 gives the same index, and a NaN or a product beyond 32 bits never reaches the conversion.
inline int32_t texelIndex(double size, float t) {
    double scaled = size * double(t);
    scaled = scaled >= 1.0 ? scaled : 1.0;  // a NaN takes 1: index 0
    scaled = scaled <= size ? scaled : size;
    return int32_t(scaled) - 1;
}

inline uint32_t sampleTexel(const ZuTexelSource& source, float u, float v) {
    const int32_t col = texelIndex(double(source.width), u);
    const int32_t row = texelIndex(double(source.height), v);
    const uint8_t* t = source.texels + (size_t(row) * size_t(source.width) + size_t(col)) * source.texelBytes;
    return uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | uint32_t(t[2]);
}

// M(c, t) = trunc(c × (1/256) × t + 0.5) in double, low 8 bits. With c and t in 0..255 every step of the
// double form is exact, so it equals (c·t + 128) >> 8.
inline uint8_t modulate(int64_t c, uint32_t t) { return uint8_t((c * int64_t(t) + 128) >> 8); }

// The depth value D: the low 32 bits of trunc(depthMax × z + 0.5) in 64 bits. A NaN or a value beyond the
// 64-bit range has no D and fails the test.
inline bool depthValue(double depthMax, float z, uint32_t* d) {
    const double scaled = depthMax * double(z) + 0.5;
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return false;
    *d = uint32_t(int64_t(scaled));
    return true;
}

// The texture the spans sample, found once for each triangle: every bound slot writes the whole pixel
// again, so the last bound one alone decides what is shown.
struct ZuSpanTexture {
    const ZuTexture* texture;  // null when no slot holds one
    bool powerOfTwo;           // blockTexels describes the texture
    ZuBlockTexels blockTexels;
#if ZU_PACKED_PIXELS
    // For a power-of-two texture, what the packed pixel loop derives from it. The indices col + 1 and
    // row + 1 lie in [1, size] with size ≤ 2^12, so they pack to 16-bit words unchanged, and one
    // multiply-add by rowBytes gives 3 (col + 1) + 3 width (row + 1) exactly; less offsetBias, 3 (width + 1),
    // that is the texel's byte offset 3 ((row << widthShift) + col).
    bool packedTexels;  // the texture is power-of-two and at most 2^12 on a side, as the packed forms need
    __m128 texelSize;  // width, height, 0, 0
    __m128i rowBytes;  // 3, 3 width as 16-bit words
    int32_t offsetBias;
    int32_t lastTexel;  // the last texel's byte offset, 3 (width · height − 1): the one a 4-byte read overruns
#endif
};

ZuSpanTexture spanTexture(const ZuDevice* device) {
    // Field by field: a value-initialised record is cleared by a string store, slow to start for a triangle.
    ZuSpanTexture t;
    t.texture = nullptr;
    for (const ZuTexture* slot : device->textures) {
        if (slot) t.texture = slot;
    }
    t.blockTexels = ZuBlockTexels{nullptr, 0, 0, 0};
    t.powerOfTwo = t.texture && ZuBlockTexelsOf(t.texture, &t.blockTexels);
#if ZU_PACKED_PIXELS
    t.packedTexels = t.powerOfTwo && t.blockTexels.width <= 4096 && t.blockTexels.height <= 4096;
    const int32_t width = t.packedTexels ? t.blockTexels.width : 0;
    const int32_t height = t.packedTexels ? t.blockTexels.height : 0;
    t.texelSize = _mm_setr_ps(float(width), float(height), 0.0f, 0.0f);
    t.rowBytes = _mm_setr_epi16(3, int16_t(3 * width), 0, 0, 0, 0, 0, 0);
    t.offsetBias = 3 * (width + 1);
    t.lastTexel = 3 * (width * height - 1);
#endif
    return t;
}

#if ZU_PACKED_PIXELS
// `pixels` pixels of a span on the 16-bit depth buffer with a power-of-two texture, from p and depth on.
// The four floats (z, uOverW, vOverW, oneOverW) are in one register and added in one packed addition that
// rounds each lane as the scalar additions do; the reciprocal, the two products and the clamps of
// ZuTexelIndexPowerOfTwo likewise, the clamps as maxps and minps, whose comparisons (a NaN takes the bound)
// are the scalar form's. The colour accumulators are 32-bit lanes (blue, green, red, the order of the
// bytes). Bits 8 to 15 of c·t + 128, the modulated byte, depend only on c·t mod 2^16, so the low 16 bits of
// each channel (acc >> 16, which fits a 16-bit word) and of its product are enough: pmullw gives those.
inline int32_t packedPixels(uint8_t* p, uint16_t* depth, int32_t pixels, double depthMax,
                            const ZuSpanTexture& texture, __m128i colors, __m128i colorSteps, __m128 values,
                            __m128 steps) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 size = texture.texelSize;
    const __m128i rowBytes = texture.rowBytes;
    const int32_t offsetBias = texture.offsetBias;
    const int32_t lastTexel = texture.lastTexel;
    const uint8_t* texels = texture.blockTexels.texels;
    const __m128i half = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    int32_t passed = 0;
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
            const int32_t offset = _mm_cvtsi128_si32(_mm_madd_epi16(_mm_packs_epi32(index, index), rowBytes));
            const int32_t texelOffset = offset - offsetBias;
            const uint8_t* t = texels + texelOffset;
            // The texel's three bytes and one more, whose word meets the channels' zero lane; the last texel
            // has no byte after it and is read in two parts.
            int32_t bytes4;
            if (texelOffset != lastTexel) {
                std::memcpy(&bytes4, t, 4);
            } else {
                uint16_t t01;
                std::memcpy(&t01, t, 2);
                bytes4 = int32_t(t01) | int32_t(t[2]) << 16;
            }
            const __m128i texel = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes4), zero);
            const __m128i channels = _mm_packs_epi32(_mm_srai_epi32(colors, 16), zero);
            const __m128i modulated = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channels, texel), half), 8);
            const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(modulated, zero)));
            const uint16_t low = uint16_t(bytes);
            std::memcpy(p, &low, 2);
            p[2] = uint8_t(bytes >> 16);
        }
        colors = _mm_add_epi32(colors, colorSteps);
        values = _mm_add_ps(values, steps);
    }
    return passed;
}
#endif

// Pixels i to count of a span on the 16-bit depth buffer with a power-of-two texture, where size × t is
// exact in float: the loop the blocks leave their last pixels to, and short spans. Returns the pixels that
// passed the depth test.
int32_t powerOfTwoPixels(uint8_t* p, uint16_t* depth, int32_t i, int32_t count, double depthMax,
                      const ZuSpanTexture& texture, int32_t r, int32_t g, int32_t b, int32_t rStep,
                      int32_t gStep, int32_t bStep, float z, float uOverW, float vOverW, float oneOverW,
                      const float* step) {
#if ZU_PACKED_PIXELS
    if (texture.packedTexels) {
        return packedPixels(p, depth, count + 1 - i, depthMax, texture, _mm_setr_epi32(b, g, r, 0),
                            _mm_setr_epi32(bStep, gStep, rStep, 0), _mm_setr_ps(z, uOverW, vOverW, oneOverW),
                            _mm_loadu_ps(step));
    }
#endif
    const ZuBlockTexels& blockTexels = texture.blockTexels;
    const float width = float(blockTexels.width), height = float(blockTexels.height);
    const int32_t widthShift = blockTexels.widthShift;
    const uint8_t* texels = blockTexels.texels;
    const float zStep = step[0], uStep = step[1], vStep = step[2], wStep = step[3];
    int32_t passed = 0;
    for (; i <= count; ++i, p += 3, ++depth) {
        const double scaled = depthMax * double(z) + 0.5;
        uint32_t d;
        bool pass;
        if (scaled >= 0.0 && scaled < 65536.0) {
            d = uint32_t(int32_t(scaled));
            pass = d <= uint32_t(*depth);
        } else {
            pass = depthValue(depthMax, z, &d) && !(uint32_t(*depth) < d);
        }
        if (pass) {
            ++passed;
            *depth = uint16_t(d);
            const float w = 1.0f / oneOverW;
            const int32_t col = ZuTexelIndexPowerOfTwo(width, uOverW * w);
            const int32_t row = ZuTexelIndexPowerOfTwo(height, vOverW * w);
            const uint8_t* t = texels + size_t((row << widthShift) + col) * 3;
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
    return passed;
}

// The pixels of one clipped span, for either depth element width; returns those that passed the depth test.
template <typename Depth>
int32_t texturedPixels(uint8_t* p, Depth* depth, int32_t count, double depthMax, const ZuSpanTexture& spanTexels,
                    ZuStep16 red, ZuStep16 green, ZuStep16 blue, const float* start, const float* step) {
    float z = start[0], uOverW = start[1], vOverW = start[2], oneOverW = start[3];
    int32_t i = 0;
    int32_t passed = 0;
    const ZuTexture* texture = spanTexels.texture;
    const ZuBlockTexels& blockTexels = spanTexels.blockTexels;
    const bool powerOfTwo = std::is_same<Depth, uint16_t>::value && spanTexels.powerOfTwo;
    if (powerOfTwo && count >= 7 && ZuTexturedBlocksAvailable()) {
        ZuTexturedRun run{p, reinterpret_cast<uint16_t*>(depth), count + 1,
                          int32_t(red.acc), int32_t(green.acc), int32_t(blue.acc),
                          int32_t(red.step), int32_t(green.step), int32_t(blue.step),
                          {z, uOverW, vOverW, oneOverW}, {step[0], step[1], step[2], step[3]}, 0};
        fillTexturedBlocks(&run, blockTexels, depthMax);
        i = count + 1 - run.pixels;
        p = run.color;
        depth += i;
        red.acc = run.red;
        green.acc = run.green;
        blue.acc = run.blue;
        z = run.value[0];
        uOverW = run.value[1];
        vOverW = run.value[2];
        oneOverW = run.value[3];
        passed = run.depthPassed;
    }
    if (powerOfTwo) {
        return passed + powerOfTwoPixels(p, reinterpret_cast<uint16_t*>(depth), i, count, depthMax, spanTexels,
                                         int32_t(red.acc), int32_t(green.acc), int32_t(blue.acc),
                                         int32_t(red.step), int32_t(green.step), int32_t(blue.step), z, uOverW,
                                         vOverW, oneOverW, step);
    }
    const ZuTexelSource source = texture ? texelSource(texture) : ZuTexelSource{};
    for (; i <= count; ++i, p += 3, ++depth) {
        uint32_t d;
        if (depthValue(depthMax, z, &d) && !(uint32_t(*depth) < d)) {
            *depth = Depth(d);
            ++passed;
            if (texture) {
                const float w = 1.0f / oneOverW;
                const float u = uOverW * w;
                const float v = vOverW * w;
                const uint32_t t = sampleTexel(source, u, v);
                p[0] = modulate(ZuStep16Value(blue), (t >> 16) & 0xFF);
                p[1] = modulate(ZuStep16Value(green), (t >> 8) & 0xFF);
                p[2] = modulate(ZuStep16Value(red), t & 0xFF);
            }
        }
        ZuStep16Advance(red);
        ZuStep16Advance(green);
        ZuStep16Advance(blue);
        z += step[0];
        uOverW += step[1];
        vOverW += step[2];
        oneOverW += step[3];
    }
    return passed;
}

// Fills row y from column leftX to rightX, leftX ≤ rightX, with the colour channels (0 to 255) and the four
// floats of each end, and the texture found for the span's triangle half; returns the pixels that passed the
// depth test, as every span filler below does.
int32_t spanBetween(ZuDevice* device, int32_t y, int64_t leftX, int64_t rightX, const int64_t* leftColor,
                 const int64_t* rightColor, const float* leftFloats, const float* rightFloats,
                 const ZuSpanTexture& texels) {
    const int64_t lastX = rightX >= device->width ? int64_t(device->width) - 1 : rightX;
    if (lastX < 0 || leftX > lastX) return 0;

    // Steps come from the unclipped span; equal ends step by 0.
    const int64_t n = rightX - leftX;
    float start[kFloatCount] = {leftFloats[0], leftFloats[1], leftFloats[2], leftFloats[3]};
    float step[kFloatCount] = {0.0f, 0.0f, 0.0f, 0.0f};
    int64_t colorStep[3] = {0, 0, 0};
    if (n != 0) {
        if (leftColor[0] != rightColor[0] || leftColor[1] != rightColor[1] || leftColor[2] != rightColor[2]) {
            colorSteps16(leftColor, rightColor, n, colorStep);
        }
        floatSteps(start, rightFloats, float(n), step);
    }
    ZuStep16 red{ZuFixed16(leftColor[0]) + 0x8000, colorStep[0]};
    ZuStep16 green{ZuFixed16(leftColor[1]) + 0x8000, colorStep[1]};
    ZuStep16 blue{ZuFixed16(leftColor[2]) + 0x8000, colorStep[2]};

    // A left end off the buffer is advanced to column 0, so column 0 shows the values of the unclipped span.
    if (leftX < 0) {
        const int64_t k = -leftX;
        ZuStep16Skip(red, k);
        ZuStep16Skip(green, k);
        ZuStep16Skip(blue, k);
        const float skipped = float(k);
        for (int i = 0; i < kFloatCount; ++i) start[i] = start[i] + skipped * step[i];
        leftX = 0;
    }

    uint8_t* p = device->colorBits + size_t(y) * size_t(device->pitch) + 3 * size_t(leftX);
    const size_t depthIndex = size_t(y) * size_t(device->width) + size_t(leftX);
    const int32_t count = int32_t(lastX - leftX);
    const double depthMax = double(device->depthMax);
    if (device->depthIs32) {
        return texturedPixels(p, device->depth32 + depthIndex, count, depthMax, texels, red, green, blue, start, step);
    }
    return texturedPixels(p, device->depth16 + depthIndex, count, depthMax, texels, red, green, blue, start, step);
}

// Fills row y between the two ends with the texture found for the span's triangle half.
int32_t texturedSpan(ZuDevice* device, int32_t y, const ZuTexturedSpanEnd* first, const ZuTexturedSpanEnd* second,
                     const ZuSpanTexture& texels) {
    if (y < 0 || y >= device->height) return 0;
    const ZuTexturedSpanEnd* left = first;
    const ZuTexturedSpanEnd* right = second;
    if (first->x > second->x) {
        left = second;
        right = first;
    }
    const int64_t leftColor[3] = {colorChannel(left->color, 0), colorChannel(left->color, 8),
                                  colorChannel(left->color, 16)};
    const int64_t rightColor[3] = {colorChannel(right->color, 0), colorChannel(right->color, 8),
                                   colorChannel(right->color, 16)};
    const float leftFloats[kFloatCount] = {left->z, left->uOverW, left->vOverW, left->oneOverW};
    const float rightFloats[kFloatCount] = {right->z, right->uOverW, right->vOverW, right->oneOverW};
    return spanBetween(device, y, left->x, right->x, leftColor, rightColor, leftFloats, rightFloats, texels);
}

// The span of row y (inside the buffer) between the current points of two edges: what texturedSpan makes of
// their span ends, with each channel read as the packed colour would carry it.
int32_t edgeSpan(ZuDevice* device, int32_t y, const ZuTexturedEdge& first, const ZuTexturedEdge& second,
                 const ZuSpanTexture& texels) {
    const ZuTexturedEdge* left = &first;
    const ZuTexturedEdge* right = &second;
    int32_t leftX = edgeX(first.color), rightX = edgeX(second.color);
    if (leftX > rightX) {
        std::swap(left, right);
        std::swap(leftX, rightX);
    }
#if ZU_PACKED_PIXELS
    // A span of up to seven pixels that starts on the buffer, on the 16-bit depth buffer with a
    // power-of-two texture, is made here in packed lanes: what spanBetween and texturedPixels make of it,
    // without the blocks (they take eight pixels or more).
    const int64_t lastX = rightX >= device->width ? int64_t(device->width) - 1 : rightX;
    if (lastX < 0 || leftX > lastX) return 0;
    const int64_t count = lastX - leftX;
    if (texels.powerOfTwo && !device->depthIs32 && leftX >= 0 && count < 7) {
        // Channels in lanes blue, green, red, the order of the pixel's bytes, each (acc >> 16) & 0xFF.
        const __m128i leftColor = _mm_setr_epi32(uint8_t(left->color.blue.acc >> 16),
                                                 uint8_t(left->color.green.acc >> 16),
                                                 uint8_t(left->color.red.acc >> 16), 0);
        const __m128i rightColor = _mm_setr_epi32(uint8_t(right->color.blue.acc >> 16),
                                                  uint8_t(right->color.green.acc >> 16),
                                                  uint8_t(right->color.red.acc >> 16), 0);
        const __m128 values = _mm_loadu_ps(left->value);
        // The steps of spanBetween: the floats as floatSteps, the channels as colorSteps16 (a zero difference
        // divides to 0). Equal ends leave one pixel, which no step reaches, so they divide by 1.
        const int32_t n = rightX - leftX;
        const __m128 divisor = _mm_set1_ps(float(n == 0 ? 1 : n));
        const __m128 steps = _mm_div_ps(_mm_sub_ps(_mm_loadu_ps(right->value), values), divisor);
        const __m128 numerators = _mm_cvtepi32_ps(_mm_slli_epi32(_mm_sub_epi32(rightColor, leftColor), 16));
        const __m128i colorSteps = _mm_cvttps_epi32(_mm_div_ps(numerators, divisor));
        const __m128i colors = _mm_add_epi32(_mm_slli_epi32(leftColor, 16), _mm_set1_epi32(0x8000));
        uint8_t* p = device->colorBits + size_t(y) * size_t(device->pitch) + 3 * size_t(leftX);
        uint16_t* depth = device->depth16 + size_t(y) * size_t(device->width) + size_t(leftX);
        return packedPixels(p, depth, int32_t(count) + 1, double(device->depthMax), texels, colors, colorSteps,
                            values, steps);
    }
#endif
    const int64_t leftColor[3] = {ZuStep16Value(left->color.red) & 0xFF, ZuStep16Value(left->color.green) & 0xFF,
                                  ZuStep16Value(left->color.blue) & 0xFF};
    const int64_t rightColor[3] = {ZuStep16Value(right->color.red) & 0xFF,
                                   ZuStep16Value(right->color.green) & 0xFF,
                                   ZuStep16Value(right->color.blue) & 0xFF};
    return spanBetween(device, y, leftX, rightX, leftColor, rightColor, left->value, right->value, texels);
}

#if ZU_PACKED_PIXELS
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

inline __m128i vertexFixed(const ZuScreenVertex& v) {
    return _mm_setr_epi32(int32_t(colorChannel(v.color, 16)), int32_t(colorChannel(v.color, 8)),
                          int32_t(colorChannel(v.color, 0)), v.x);
}

inline __m128 vertexFloats(const ZuScreenVertex& v) { return _mm_setr_ps(v.z, v.uOverW, v.vOverW, v.oneOverW); }

// What makeTexturedEdge makes of from → to over rows > 0: the channel steps as colorSteps16 (a zero
// difference divides to 0), x's as edgeStepX16, the floats' as floatSteps.
ZuPackedEdge packedEdge(const ZuScreenVertex& from, const ZuScreenVertex& to, int64_t rows) {
    const __m128 divisor = _mm_set1_ps(float(rows));
    const __m128i start = vertexFixed(from);
    const __m128i numerators = _mm_slli_epi32(_mm_sub_epi32(vertexFixed(to), start), 16);
    const __m128i channelSteps = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(numerators), divisor));
    const __m128i xStep = _mm_slli_si128(_mm_cvtsi32_si128(int32_t(edgeStepX16(from.x, to.x, rows))), 12);
    const __m128i channels = _mm_setr_epi32(-1, -1, -1, 0);
    ZuPackedEdge e;
    e.fixed = _mm_add_epi32(_mm_slli_epi32(start, 16), _mm_set1_epi32(0x8000));
    e.fixedStep = _mm_or_si128(_mm_and_si128(channelSteps, channels), xStep);
    e.value = vertexFloats(from);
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
// clipped; one of seven pixels or fewer is made here, a longer one goes through spanBetween and the blocks.
int32_t packedSpan(ZuDevice* device, const ZuPackedRow& row, const ZuPackedEdge& first,
                   const ZuPackedEdge& second, const ZuSpanTexture& texels) {
    const ZuPackedEdge* left = &first;
    const ZuPackedEdge* right = &second;
    int32_t leftX = packedX(first), rightX = packedX(second);
    if (leftX > rightX) {
        std::swap(left, right);
        std::swap(leftX, rightX);
    }
    const int32_t n = rightX - leftX;
    if (n >= 7) {
        alignas(16) int32_t l[4], r[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), left->fixed);
        _mm_store_si128(reinterpret_cast<__m128i*>(r), right->fixed);
        const int64_t leftColor[3] = {(l[2] >> 16) & 0xFF, (l[1] >> 16) & 0xFF, (l[0] >> 16) & 0xFF};
        const int64_t rightColor[3] = {(r[2] >> 16) & 0xFF, (r[1] >> 16) & 0xFF, (r[0] >> 16) & 0xFF};
        float leftFloats[kFloatCount], rightFloats[kFloatCount];
        _mm_storeu_ps(leftFloats, left->value);
        _mm_storeu_ps(rightFloats, right->value);
        return spanBetween(device, row.y, leftX, rightX, leftColor, rightColor, leftFloats, rightFloats, texels);
    }
    // Each channel's (acc >> 16) & 0xFF, shifted back up: the span's starts and its numerators. Lane 3 (x)
    // is masked to 0 and carries no channel.
    const __m128i channelBits = _mm_setr_epi32(0xFF0000, 0xFF0000, 0xFF0000, 0);
    const __m128i leftColor = _mm_and_si128(left->fixed, channelBits);
    uint8_t* const color = row.color + 3 * size_t(leftX);
    uint16_t* const depth = row.depth + leftX;
    if (n == 0) {
        // Equal ends leave one pixel, which no step reaches: none is made.
        return packedPixels(color, depth, 1, row.depthMax, texels, _mm_add_epi32(leftColor, _mm_set1_epi32(0x8000)),
                            _mm_setzero_si128(), left->value, _mm_setzero_ps());
    }
    const __m128i rightColor = _mm_and_si128(right->fixed, channelBits);
    const __m128 divisor = _mm_set1_ps(float(n));
    const __m128 steps = _mm_div_ps(_mm_sub_ps(right->value, left->value), divisor);
    const __m128i colorSteps =
        _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(rightColor, leftColor)), divisor));
    const __m128i colors = _mm_add_epi32(leftColor, _mm_set1_epi32(0x8000));
    return packedPixels(color, depth, n + 1, row.depthMax, texels, colors, colorSteps, left->value, steps);
}

// Rows top to bottom, all on the buffer, between two packed edges, as walkRows hands those inside the band
// to edgeSpan; returns the pixels that passed the depth test. Rows above the band are stepped over one by
// one, as the walk steps its floats.
uint64_t packedRows(ZuDevice* device, const ZuSpanTexture& texels, ZuRowBand band, int32_t top, int32_t bottom,
                    ZuPackedEdge first, ZuPackedEdge second) {
    auto advance = [&] {
        first.fixed = _mm_add_epi32(first.fixed, first.fixedStep);
        first.value = _mm_add_ps(first.value, first.step);
        second.fixed = _mm_add_epi32(second.fixed, second.fixedStep);
        second.value = _mm_add_ps(second.value, second.step);
    };
    const int32_t firstRow = top < band.begin ? band.begin : top;
    const int32_t lastRow = bottom >= band.end ? band.end - 1 : bottom;
    if (firstRow > lastRow) return 0;
    for (int32_t y = top; y < firstRow; ++y) advance();
    ZuPackedRow row{firstRow, device->colorBits + size_t(firstRow) * size_t(device->pitch),
                    device->depth16 + size_t(firstRow) * size_t(device->width), double(device->depthMax)};
    const size_t pitch = size_t(device->pitch), width = size_t(device->width);
    uint64_t passed = 0;
    for (; row.y <= lastRow; ++row.y, row.color += pitch, row.depth += width) {
        passed += uint64_t(packedSpan(device, row, first, second, texels));
        advance();
    }
    return passed;
}

// Whether a triangle's halves take the packed edges: a power-of-two texture on the 16-bit depth buffer, and
// every vertex on the buffer, so no row or column is clipped and x fits its lane.
bool packedTriangle(const ZuDevice* device, const ZuSpanTexture& texels, const ZuScreenVertex* a,
                    const ZuScreenVertex* b, const ZuScreenVertex* c) {
    if (!texels.packedTexels || device->depthIs32 || device->width > 32767) return false;
    auto onBuffer = [device](const ZuScreenVertex* v) {
        return uint32_t(v->x) < uint32_t(device->width) && uint32_t(v->y) < uint32_t(device->height);
    };
    return onBuffer(a) && onBuffer(b) && onBuffer(c);
}
#endif

// The rows of one half inside the band (already cut to the buffer), with the texture found for the
// triangle; returns the pixels that passed the depth test.
uint64_t texturedHalf(ZuDevice* device, const ZuSpanTexture& texels, bool packed, ZuRowBand band,
                      const ZuTriangleHalf& half) {
    int64_t rows;
    if (!halfRows(half, &rows)) return 0;
    const int32_t top = half.firstFrom->y, bottom = half.firstTo->y;
#if ZU_PACKED_PIXELS
    if (packed) {
        return packedRows(device, texels, band, top, bottom, packedEdge(*half.firstFrom, *half.firstTo, rows),
                          packedEdge(*half.secondFrom, *half.secondTo, rows));
    }
#else
    (void)packed;
#endif
    ZuTexturedEdge first = makeTexturedEdge(*half.firstFrom, *half.firstTo, rows);
    ZuTexturedEdge second = makeTexturedEdge(*half.secondFrom, *half.secondTo, rows);
    uint64_t passed = 0;
    walkRows(band, top, bottom, first, second,
             [device, &texels, &passed](int32_t y, const ZuTexturedEdge& a, const ZuTexturedEdge& b) {
                 passed += uint64_t(edgeSpan(device, y, a, b, texels));
             });
    return passed;
}

// Whether the halves of triangle a, b, c take the packed edges.
bool packedHalves(const ZuDevice* device, const ZuSpanTexture& texels, const ZuScreenVertex* a,
                  const ZuScreenVertex* b, const ZuScreenVertex* c) {
#if ZU_PACKED_PIXELS
    return packedTriangle(device, texels, a, b, c);
#else
    (void)device, (void)texels, (void)a, (void)b, (void)c;
    return false;
#endif
}

}  // namespace

uint64_t fillTexturedTriangle(ZuDevice* device, const ZuScreenVertex* p0, const ZuScreenVertex* p1,
                              const ZuScreenVertex* p2, ZuRowBand rows) {
    ZuScreenVertex split;
    ZuTriangleHalf halves[2];
    const int count = triangleHalves(p0, p1, p2, true, &split, halves);
    if (count == 0) return 0;
    // Both halves sample the same texture: it is found once for the triangle. The split vertex lies
    // between p0 and p2, so a triangle on the buffer has both halves on it.
    const ZuSpanTexture texels = spanTexture(device);
    const bool packed = packedHalves(device, texels, p0, p1, p2);
    const ZuRowBand band = bandOnBuffer(rows, device->height);
    uint64_t passed = 0;
    for (int i = 0; i < count; ++i) passed += texturedHalf(device, texels, packed, band, halves[i]);
    return passed;
}

uint64_t fillTexturedSpan(ZuDevice* device, int32_t y, const ZuTexturedSpanEnd* first,
                          const ZuTexturedSpanEnd* second) {
    return uint64_t(texturedSpan(device, y, first, second, spanTexture(device)));
}

uint32_t fetchTexel(const ZuTexture* texture, float u, float v) {
    return sampleTexel(texelSource(texture), u, v);
}