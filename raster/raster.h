// Screen-space triangle filling: Gouraud colour, and perspective-correct textured with the depth test.
#pragma once

#include <cstdint>

struct ZuDevice;
struct ZuTexture;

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

// Gouraud: colour only, no depth test or write (gouraud.cpp).
void fillGouraudTriangle(ZuDevice* device, const ZuScreenVertex* p0, const ZuScreenVertex* p1,
                         const ZuScreenVertex* p2);

// Textured, modulated by the vertex colour, depth-tested and depth-writing (textured.cpp).
void fillTexturedTriangle(ZuDevice* device, const ZuScreenVertex* p0, const ZuScreenVertex* p1,
                          const ZuScreenVertex* p2);

// The texel nearest (u, v) as a packed colour, red in bits 0-7.
uint32_t fetchTexel(const ZuTexture* texture, float u, float v);
