// Screen-space triangle filling: Gouraud colour, and perspective-correct textured with the depth test.
//
// The rule first, the speed second. The rule lives in three files a reader can check line by line:
//   edge_walk.h, span_steps.h   the sort, the split, the halves, the row walk, the 16.16 and float steps
//   gouraud.cpp                 the Gouraud triangle and span
//   textured.cpp                the textured edges, span set-up and the plain pixel loop texturedPixels
// Each faster form is a second way to compute what the rule computes, in a file of its own whose first
// lines name the plain function it equals byte for byte:
//   span_steps_packed.h         the steps in packed lanes (colorSteps16Packed, floatStepsPacked, …)
//   textured_power_of_two.cpp   powerOfTwoPixels: the texel index in float for power-of-two textures
//   textured_packed.cpp         packedPixels, packedShortSpan, packedHalves: the span and the edges in SSE2 lanes
//   textured_block_lanes.h      fillBlocks: long spans in blocks, one driver for every lane width, over
//   textured_blocks_avx2.cpp    eight pixels in 256-bit lanes
//   textured_blocks_avx512.cpp  sixteen pixels in 512-bit lanes
//   textured_blocks_simd128.cpp four pixels in WebAssembly's 128-bit lanes
// A textured draw makes its plan once and each triangle completes a copy (textured_plan.h): the edge walk
// (plain, packed), the pixel loop (plain, powerOfTwo, packed) and the block filler for spans of
// kBlockMinPixels or more, each the fastest the triangle, its texture and the processor allow. So a span takes, plainest first: texturedPixels;
// powerOfTwoPixels; packedPixels (or packedShortSpan from the edges); the blocks, then packedPixels for the
// pixels they leave. ZuForcePlainPaths (or ZU_PLAIN_PATHS=1 in the environment) makes every plan plain;
// ZuSetBlockLanes chooses the lanes.
//
// A new fast form joins in four steps: a file of its own that names its plain twin in its first lines; a
// value in the plan's path lists, in order from plain to fast, chosen in drawPlan or planTriangle
// (textured.cpp) only where it holds and never when the plain paths are forced; on a build without its
// instructions it calls the form below it; and a test that draws random and hostile inputs through it and its plain twin and requires
// every byte equal (raster_blocks_test.cpp and raster_steps_test.cpp hold the tables to extend).
#pragma once

#include <atomic>
#include <cstdint>

struct ZuDevice;
struct ZuTexture;

namespace zu {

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

// Forces the plain form of every fast path in raster/ and pipeline/ from now on (true), or gives the fast
// forms back (false). Every frame is the same either way: tests draw with both. The program starts with the
// plain paths when the environment sets ZU_PLAIN_PATHS to other than 0, so a whole test run can be plain.
void ZuForcePlainPaths(bool plain);
extern std::atomic<bool> zuPlainPaths;  // read through ZuPlainPathsForced
inline bool ZuPlainPathsForced() { return zuPlainPaths.load(std::memory_order_relaxed); }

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

}  // namespace zu

using namespace zu;
