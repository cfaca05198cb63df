// Screen-space triangle filling: Gouraud colour, and perspective-correct textured with the depth test.
#pragma once

#include <cstdint>

struct ZuDevice;
struct ZuTexture;

// The rows a triangle fill draws, begin included and end not, cut to the buffer: a band draws exactly its
// rows of the whole fill, byte for byte, so bands drawn one after another (or side by side, on separate
// rows) give the whole fill.
struct ZuRowBand {
    int32_t begin;
    int32_t end;
};
constexpr ZuRowBand ZuWholeBuffer{0, INT32_MAX};

// One vertex as the rasterizers receive it.
struct ZuScreenVertex {
    int32_t x;         // pixel column
    int32_t y;         // pixel row, 0 at the top
    float z;           // depth, nominally 0 (near) to 1 (far)
    uint32_t color;    // red bits 0-7, green 8-15, blue 16-23
    float uOverW;
    float vOverW;
    float oneOverW;
};

// One end of a Gouraud span: a column and a packed colour.
struct ZuSpanEnd {
    int32_t x;
    uint32_t color;
};

// One end of a textured span: a column, a packed colour and the four perspective quantities.
struct ZuTexturedSpanEnd {
    int32_t x;
    uint32_t color;
    float z;
    float uOverW;
    float vOverW;
    float oneOverW;
};

// Gouraud: colour only, no depth test or write (gouraud.cpp).
void fillGouraudTriangle(ZuDevice* device, const ZuScreenVertex* p0, const ZuScreenVertex* p1,
                         const ZuScreenVertex* p2, ZuRowBand rows = ZuWholeBuffer);
// Row y between the two ends, both included, clipped to the buffer with the colour ramp squeezed onto it.
void fillGouraudSpan(ZuDevice* device, int32_t y, const ZuSpanEnd* first, const ZuSpanEnd* second);

// Textured, modulated by the vertex colour, depth-tested and depth-writing (textured.cpp). Both return the
// pixels that passed the depth test, for the caller to count: bands of one draw fill on several threads.
uint64_t fillTexturedTriangle(ZuDevice* device, const ZuScreenVertex* p0, const ZuScreenVertex* p1,
                              const ZuScreenVertex* p2, ZuRowBand rows = ZuWholeBuffer);
// Row y between the two ends, both included; a left end off the buffer is advanced to column 0.
uint64_t fillTexturedSpan(ZuDevice* device, int32_t y, const ZuTexturedSpanEnd* first,
                          const ZuTexturedSpanEnd* second);

// The texel nearest (u, v) as a packed colour, red in bits 0-7; coordinates off the texture clamp to its
// edge texels.
uint32_t fetchTexel(const ZuTexture* texture, float u, float v);
