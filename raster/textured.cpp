// Textured rasterizer, the rule: perspective-correct texels modulated by the Gouraud colour, depth-tested
// per pixel. The edges, the span set-up and the plain pixel loop texturedPixels are written here as the
// rules state them; each faster path (raster.h lists them) is in a file of its own, and the plan
// (textured_plan.h) chooses among them once per triangle.
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "device/device.h"
#include "raster/edge_walk.h"
#include "raster/raster.h"
#include "raster/textured_plan.h"

namespace zu {

namespace {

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

ZuTexturedEdge makeTexturedEdge(ZuSteps form, const ZuScreenVertex& from, const ZuScreenVertex& to, int64_t rows) {
    ZuTexturedEdge e;
    e.color = makeColorEdge(form, from, to, rows);
    float end[kFloatCount];
    loadFloats(from, e.value);
    loadFloats(to, end);
    floatSteps(form, e.value, end, float(rows), e.step);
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


ZuSpanTexture spanTexture(const ZuDevice* device) {
    // Field by field: a value-initialised record is cleared by a string store, slow to start for a triangle.
    ZuSpanTexture t;
    t.texture = nullptr;
    for (const ZuTexture* slot : device->textures) {
        if (slot) t.texture = slot;
    }
    t.blockTexels = ZuBlockTexels{nullptr, 0, 0, 0};
    t.powerOfTwo = t.texture && ZuBlockTexelsOf(t.texture, &t.blockTexels);
    return t;
}

// The pixels of one clipped span, for either depth element width and any texture: the plain pixel loop,
// which every faster loop equals. Returns the pixels that passed the depth test.
template <typename Depth>
int32_t texturedPixels(uint8_t* p, Depth* depth, int32_t count, double depthMax, const ZuTexture* texture,
                       ZuStep16 red, ZuStep16 green, ZuStep16 blue, const float* start, const float* step) {
    float z = start[0], uOverW = start[1], vOverW = start[2], oneOverW = start[3];
    const ZuTexelSource source = texture ? texelSource(texture) : ZuTexelSource{};
    int32_t passed = 0;
    for (int32_t i = 0; i <= count; ++i, p += 3, ++depth) {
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

// The span of row y (inside the buffer) between the current points of two edges: what fillTexturedSpan makes
// of their span ends, with each channel read as the packed colour would carry it. A short span that starts
// on the buffer goes to the packed pixels whole when the plan has them.
int32_t edgeSpan(ZuDevice* device, const ZuTexturedPlan& plan, int32_t y, const ZuTexturedEdge& first,
                 const ZuTexturedEdge& second) {
    const ZuTexturedEdge* left = &first;
    const ZuTexturedEdge* right = &second;
    int32_t leftX = edgeX(first.color), rightX = edgeX(second.color);
    if (leftX > rightX) {
        std::swap(left, right);
        std::swap(leftX, rightX);
    }
    const int64_t leftColor[3] = {ZuStep16Value(left->color.red) & 0xFF, ZuStep16Value(left->color.green) & 0xFF,
                                  ZuStep16Value(left->color.blue) & 0xFF};
    const int64_t rightColor[3] = {ZuStep16Value(right->color.red) & 0xFF,
                                   ZuStep16Value(right->color.green) & 0xFF,
                                   ZuStep16Value(right->color.blue) & 0xFF};
    if (plan.pixels == ZuPixelPath::packed && leftX >= 0) {
        const int64_t lastX = rightX >= device->width ? int64_t(device->width) - 1 : rightX;
        if (leftX > lastX) return 0;
        const int64_t pixels = lastX - leftX + 1;
        if (pixels < kBlockMinPixels) {
            const uint32_t l[3] = {uint32_t(leftColor[0]), uint32_t(leftColor[1]), uint32_t(leftColor[2])};
            const uint32_t r[3] = {uint32_t(rightColor[0]), uint32_t(rightColor[1]), uint32_t(rightColor[2])};
            return packedShortSpan(device, plan, y, leftX, rightX - leftX, int32_t(pixels), l, r, left->value,
                                   right->value);
        }
    }
    return spanBetween(device, plan, y, leftX, rightX, leftColor, rightColor, left->value, right->value);
}

}  // namespace

uint64_t texturedHalfPlain(ZuDevice* device, const ZuTexturedPlan& plan, const ZuTriangleHalf& half,
                           int64_t rows) {
    ZuTexturedEdge first = makeTexturedEdge(plan.steps, *half.firstFrom, *half.firstTo, rows);
    ZuTexturedEdge second = makeTexturedEdge(plan.steps, *half.secondFrom, *half.secondTo, rows);
    uint64_t passed = 0;
    walkRows(plan.band, half.firstFrom->y, half.firstTo->y, first, second,
             [device, &plan, &passed](int32_t y, const ZuTexturedEdge& a, const ZuTexturedEdge& b) {
                 passed += uint64_t(edgeSpan(device, plan, y, a, b));
             });
    return passed;
}

// A span's pixels from its first on: the blocks first for a long one, then the plan's pixel loop for what
// they leave; the plain loop for every span when the plan has no faster one.
int32_t spanBetween(ZuDevice* device, const ZuTexturedPlan& plan, int32_t y, int64_t leftX, int64_t rightX,
                    const int64_t* leftColor, const int64_t* rightColor, const float* leftFloats,
                    const float* rightFloats) {
    const int64_t lastX = rightX >= device->width ? int64_t(device->width) - 1 : rightX;
    if (lastX < 0 || leftX > lastX) return 0;

    // Steps come from the unclipped span; equal ends step by 0.
    const int64_t n = rightX - leftX;
    float start[kFloatCount] = {leftFloats[0], leftFloats[1], leftFloats[2], leftFloats[3]};
    float step[kFloatCount] = {0.0f, 0.0f, 0.0f, 0.0f};
    int64_t colorStep[3] = {0, 0, 0};
    if (n != 0) {
        if (leftColor[0] != rightColor[0] || leftColor[1] != rightColor[1] || leftColor[2] != rightColor[2]) {
            colorSteps16(plan.steps, leftColor, rightColor, n, colorStep);
        }
        floatSteps(plan.steps, start, rightFloats, float(n), step);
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
    if (plan.pixels == ZuPixelPath::plain) {
        if (device->depthIs32) {
            return texturedPixels(p, device->depth32 + depthIndex, count, plan.depthMax, plan.texture.texture, red,
                                  green, blue, start, step);
        }
        return texturedPixels(p, device->depth16 + depthIndex, count, plan.depthMax, plan.texture.texture, red,
                              green, blue, start, step);
    }
    // The fast loops keep the low 32 bits of each accumulator, which hold every channel value they read.
    ZuTexturedRun run{p, device->depth16 + depthIndex, count + 1,
                      int32_t(red.acc), int32_t(green.acc), int32_t(blue.acc),
                      int32_t(red.step), int32_t(green.step), int32_t(blue.step),
                      {start[0], start[1], start[2], start[3]}, {step[0], step[1], step[2], step[3]}, 0};
    const ZuBlockTexels& texels = plan.texture.blockTexels;
    if (plan.blocks && run.pixels >= kBlockMinPixels) plan.blocks(&run, texels, plan.depthMax);
    if (run.pixels > 0) {
        if (plan.pixels == ZuPixelPath::packed) {
            packedPixels(&run, texels, plan.depthMax);
        } else {
            powerOfTwoPixels(&run, texels, plan.depthMax);
        }
    }
    return run.depthPassed;
}

namespace {

// What a plan takes from the device and the paths chosen, the same for every triangle of a draw: all of it
// but the rows and the edge walk, which are the whole buffer and the plain walk here. Inline, as the set-up
// is a good part of a small triangle's cost.
inline ZuTexturedPlan drawPlan(const ZuDevice* device, bool plain) {
    ZuTexturedPlan plan;
    plan.band = bandOnBuffer(ZuWholeBuffer, device->height);
    plan.steps = plain ? ZuSteps::plain : ZuSteps::packed;
    plan.texture = spanTexture(device);
    const bool fast = !plain && plan.texture.powerOfTwo && !device->depthIs32;
    plan.pixels = !fast ? ZuPixelPath::plain : kPackedPixels ? ZuPixelPath::packed : ZuPixelPath::powerOfTwo;
    plan.blocks = fast ? ZuChosenBlockFill() : nullptr;
    plan.edges = ZuEdgePath::plain;
    plan.depthMax = double(device->depthMax);
    return plan;
}

// Completes a draw's plan for triangle a, b, c and the given rows.
inline void planTriangle(ZuTexturedPlan* plan, const ZuDevice* device, ZuRowBand band, const ZuScreenVertex* a,
                         const ZuScreenVertex* b, const ZuScreenVertex* c) {
    plan->band = bandOnBuffer(band, device->height);
    auto onBuffer = [device](const ZuScreenVertex* v) {
        return uint32_t(v->x) < uint32_t(device->width) && uint32_t(v->y) < uint32_t(device->height);
    };
    plan->edges = plan->pixels == ZuPixelPath::packed && device->width <= 32767 && onBuffer(a) && onBuffer(b) &&
                          onBuffer(c)
                      ? ZuEdgePath::packed
                      : ZuEdgePath::plain;
}

}  // namespace

ZuTexturedPlan texturedSpanPlan(const ZuDevice* device, ZuRowBand band) {
    ZuTexturedPlan plan = drawPlan(device, ZuPlainPathsForced());
    plan.band = bandOnBuffer(band, device->height);
    return plan;
}

ZuTexturedPlan texturedDrawPlan(const ZuDevice* device) { return drawPlan(device, ZuPlainPathsForced()); }

uint64_t fillTexturedTriangle(ZuDevice* device, const ZuTexturedPlan& draw, const ZuScreenVertex* p0,
                              const ZuScreenVertex* p1, const ZuScreenVertex* p2, ZuRowBand rows) {
    ZuScreenVertex split;
    ZuTriangleHalf halves[2];
    const int count = triangleHalves(draw.steps, p0, p1, p2, true, &split, halves);
    if (count == 0) return 0;
    // Both halves share one plan. The split vertex lies between p0 and p2, so a triangle on the buffer has
    // both halves on it.
    ZuTexturedPlan plan = draw;
    planTriangle(&plan, device, rows, p0, p1, p2);
    if (plan.edges == ZuEdgePath::packed) return packedHalves(device, plan, halves, count);
    uint64_t passed = 0;
    for (int i = 0; i < count; ++i) {
        int64_t halfRowCount;
        if (halfRows(halves[i], &halfRowCount)) passed += texturedHalfPlain(device, plan, halves[i], halfRowCount);
    }
    return passed;
}

uint64_t fillTexturedTriangle(ZuDevice* device, const ZuScreenVertex* p0, const ZuScreenVertex* p1,
                              const ZuScreenVertex* p2, ZuRowBand rows) {
    return fillTexturedTriangle(device, texturedDrawPlan(device), p0, p1, p2, rows);
}

uint64_t fillTexturedSpan(ZuDevice* device, int32_t y, const ZuTexturedSpanEnd* first,
                          const ZuTexturedSpanEnd* second) {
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
    return uint64_t(spanBetween(device, texturedSpanPlan(device, ZuWholeBuffer), y, left->x, right->x, leftColor,
                                rightColor, leftFloats, rightFloats));
}

uint32_t fetchTexel(const ZuTexture* texture, float u, float v) {
    return sampleTexel(texelSource(texture), u, v);
}

}  // namespace zu
