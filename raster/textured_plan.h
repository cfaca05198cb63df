// The plan of a textured triangle: the paths its rows and spans take, chosen once for the triangle, and
// the entry points of the files that hold them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/device.h"
#include "raster/edge_walk.h"
#include "raster/raster.h"
#include "raster/textured_blocks.h"

namespace zu {

// A span of this many pixels or more goes to the blocks first; a shorter one is left to the pixel loop.
constexpr int32_t kBlockMinPixels = 8;

// Whether the build has the packed pixel loops and edges of textured_packed.cpp.
#if defined(__SSE2__) && defined(__x86_64__)
constexpr bool kPackedPixels = true;
#else
constexpr bool kPackedPixels = false;
#endif

// The pixel loops a span can take, plainest first. Each equals the plain one byte for byte; the ones after
// it need a power-of-two texture (ZuBlockTexelsOf) on the 16-bit depth buffer.
enum class ZuPixelPath : uint8_t {
    plain,       // texturedPixels: every texture, both depth widths (textured.cpp)
    powerOfTwo,  // powerOfTwoPixels: size × t exact in float (textured_power_of_two.cpp)
    packed,      // packedPixels: the four floats in one register, one packed addition a pixel (textured_packed.cpp)
};

// The row walks a triangle half can take, plainest first.
enum class ZuEdgePath : uint8_t {
    plain,   // walkRows and edgeSpan, which clip every row and span to the buffer (textured.cpp)
    packed,  // packedHalves: both edges in packed lanes, every vertex on the buffer (textured_packed.cpp)
};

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
};

// How one triangle (or one span) is drawn. The fastest path each part allows, or the plain ones throughout
// when ZuForcePlainPaths is set.
struct ZuTexturedPlan {
    ZuRowBand band;       // the rows drawn, cut to the buffer
    ZuSteps steps;        // the step divisions of edges and spans
    ZuEdgePath edges;
    ZuPixelPath pixels;
    ZuBlockFill blocks;   // spans of kBlockMinPixels or more go here first; null for none
    ZuSpanTexture texture;
    double depthMax;
};

// The plan for spans of the device's texture and depth buffer, with the plain edge walk.
ZuTexturedPlan texturedSpanPlan(const ZuDevice* device, ZuRowBand band);

// The plan of a draw's textured triangles, made once for the draw: the device's texture, depth buffer and
// paths, with the whole buffer's rows and the plain edge walk. Each triangle completes a copy with its rows
// and its edge walk: the packed walk when the pixels are packed and every vertex lies on the buffer (so no
// row or column is clipped and x fits its lane).
ZuTexturedPlan texturedDrawPlan(const ZuDevice* device);

// fillTexturedTriangle (raster.h) with the plan its draw made, which must be texturedDrawPlan(device) as the
// device now stands: the same pixels, depth values and count.
uint64_t fillTexturedTriangle(ZuDevice* device, const ZuTexturedPlan& draw, const ZuScreenVertex* p0,
                              const ZuScreenVertex* p1, const ZuScreenVertex* p2, ZuRowBand rows = ZuWholeBuffer);

// Fills row y (inside the buffer) from column leftX to rightX, leftX ≤ rightX, with the colour channels
// (0 to 255) and the four floats of each end (textured.cpp). It, and every span and half below, returns the
// pixels that passed the depth test; the run records count them in depthPassed.
int32_t spanBetween(ZuDevice* device, const ZuTexturedPlan& plan, int32_t y, int64_t leftX, int64_t rightX,
                    const int64_t* leftColor, const int64_t* rightColor, const float* leftFloats,
                    const float* rightFloats);

// The rows of a half inside the plan's band through walkRows and edgeSpan, the plain walk (textured.cpp).
uint64_t texturedHalfPlain(ZuDevice* device, const ZuTexturedPlan& plan, const ZuTriangleHalf& half,
                           int64_t rows);

// The pixels of a span from the run's current pixel to its end on the 16-bit depth buffer with a
// power-of-two texture: each path's loop, all equal to texturedPixels there.
void powerOfTwoPixels(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax);
void packedPixels(ZuTexturedRun* run, const ZuBlockTexels& texels, double depthMax);

// The rows of the halves (of one triangle, in drawing order) inside the plan's band, each between the points
// of its two edges, in packed lanes: what walkRows and edgeSpan draw of them (textured_packed.cpp). A half
// that draws nothing (halfRows false) is passed over.
uint64_t packedHalves(ZuDevice* device, const ZuTexturedPlan& plan, const ZuTriangleHalf* halves, int count);

// The span of row y (on the buffer) from leftX, of n + 1 pixels of which the first pixels are drawn,
// pixels < kBlockMinPixels, from the ends' colour channels (0 to 255) and floats: what spanBetween draws of
// it, in packed lanes.
int32_t packedShortSpan(ZuDevice* device, const ZuTexturedPlan& plan, int32_t y, int32_t leftX, int32_t n,
                        int32_t pixels, const uint32_t* leftColor, const uint32_t* rightColor,
                        const float* leftFloats, const float* rightFloats);

}  // namespace zu

using namespace zu;
