// The stages of the draw call and the per-draw state they hand on through the device.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "device/device.h"
#include "raster/raster.h"

namespace zu {

enum ZuSphereClass { ZuSphereOutside = 0, ZuSphereCrossing = 1, ZuSphereInside = 2 };

// The distinct vertices of a large draw, found once by their bytes for all three passes: what a pass makes
// of a vertex depends only on the components it reads, and every pass reads a subset of the key
// (vertex_process.cpp). A repeated vertex may still get two ids; both then give the same results.
struct ZuMemoKey {
    ZuVector3 position;
    uint32_t color[3];  // the normal's bits, or the diffuse colour in color[0]
    float u, v;
};
struct ZuDrawVertices {
    std::vector<uint32_t> ids;     // per vertex of the draw's whole triangles: its distinct vertex
    std::vector<ZuMemoKey> keys;   // per distinct vertex: every component vertex processing reads
    std::vector<ZuVector3> world;  // per distinct vertex: its position after the world matrix (cullBackFaces)
};
// Fills vertices for the bound stream of a draw through ZuDeviceDraw; false (vertices unused) when the draw
// has too few triangles for the table to pay, no position, or the plain paths are forced: then every pass
// makes each corner of each triangle, which the index's results equal.
bool indexDrawVertices(ZuDevice* device, ZuDrawVertices* vertices);

// Below this many triangles a draw rarely repeats a vertex, and the index costs more than it saves.
constexpr uint32_t ZuIndexMinTriangles = 64;

// The index's hash of a vertex's position: its three floats' bits, at p (which need not be aligned).
inline uint32_t ZuVertexHash(const void* p) {
    uint32_t bits[3];
    std::memcpy(bits, p, sizeof bits);
    return (bits[0] * 0x9E3779B1u) ^ (bits[1] * 0x85EBCA77u) ^ (bits[2] * 0xC2B2AE3Du);
}

// Back faces (cull_back.cpp). With vertices, positions are transformed once per distinct vertex and kept
// in vertices->world for the frustum pass.
bool cullBackFaces(ZuDevice* device);
bool cullBackFaces(ZuDevice* device, ZuDrawVertices* vertices);
bool isFrontFacing(const ZuVector3* p0, const ZuVector3* p1, const ZuVector3* p2, const ZuDevice* device);

// Frustum (cull_frustum.cpp).
bool cullFrustum(ZuDevice* device);
// The same with the positions cullBackFaces kept in vertices, tested once per distinct vertex.
bool cullFrustum(ZuDevice* device, const ZuDrawVertices* vertices);
void buildFrustum(const ZuMatrix* view, const ZuMatrix* projection, ZuFrustum* frustum);
ZuPlane planeFromPoints(const ZuVector3* p, const ZuVector3* q, const ZuVector3* o);
ZuSphereClass classifySphere(const ZuVector3* center, float radius, const ZuPlane* planes);
bool sphereCrossesPlane(const ZuPlane* plane, const ZuVector3* center, float radius);
bool triangleInFrustum(const ZuPlane* planes, const ZuVector3* p0, const ZuVector3* p1, const ZuVector3* p2);

// Lighting (lighting.cpp).
uint32_t lightVertex(ZuDevice* device, float nx, float ny, float nz);
void refreshMaterialSources(ZuDevice* device);
ZuColorValue* addClamped(ZuColorValue* accumulator, const ZuColorValue* term);

// Lighting prepared once for a draw: what lightVertex derives from the lights, the material and the states
// alone, for the enabled lights in key order. Lighting a normal with it gives exactly lightVertex's colour.
constexpr int ZuPreparedLightMax = 8;
struct ZuPreparedLight {
    ZuVector3 direction;
    ZuColorValue diffuse;   // diffuse source ⊙ the light's diffuse colour
    ZuColorValue specular;  // the light's specular colour
    ZuVector3 halfway;      // the normalised viewer + direction, for the specular term
};
struct ZuLightingSetup {
    bool lighting;          // false: every vertex is black
    bool specular;
    int lightCount;
    ZuPreparedLight lights[ZuPreparedLightMax];
    ZuColorValue base;      // (the lights' clamped ambient sum + the ambient state) ⊙ ambient source
    ZuColorValue specularSource;
    ZuColorValue emissive;
    float power;
    bool packedBytes;       // the colour's bytes by channelBytesPacked, not channelBytesPlain
};
// Fills setup from the device and refreshes the material sources as one lightVertex call would; false
// when more lights are enabled than a setup holds (then lightVertex itself serves the draw).
bool prepareLighting(ZuDevice* device, ZuLightingSetup* setup);
uint32_t lightPrepared(const ZuLightingSetup* setup, float nx, float ny, float nz);

// The colour's three channels as bytes, c × 255 / alpha truncated and held to 0..255 (NaN gives 0): one
// channel at a time (lighting.cpp), or in packed lanes (vertex_packed.h), equal for every colour.
uint32_t channelBytesPlain(const ZuColorValue& c);

// The screen triangles of a draw on several threads, in draw order, each filed under the row bands it
// touches (bands.cpp). A large draw is dispatched in consecutive runs of its triangles, each queued in its
// own part, first run first; a small one in the first part. Kept from draw to draw, so a draw allocates
// nothing once they have grown.
struct ZuQueuedTriangle {
    ZuScreenVertex corner[3];
    bool textured;
};
struct ZuTrianglePart {
    std::vector<ZuQueuedTriangle> triangles;
    std::vector<std::vector<uint32_t>> bins;  // per band: its triangles' indices, in draw order
    ZuDrawStats stats;  // what its run's dispatch counted (clipped, textured, gouraud), added to the draw's
};
struct ZuTriangleQueue {
    std::vector<ZuTrianglePart> parts;
    std::vector<uint32_t> bandOfRow;
    std::vector<uint64_t> passed;  // per band: the textured pixels that passed the depth test
    uint32_t rows = 0;
    uint32_t bands = 0;
    uint32_t partCount = 0;  // the parts a draw may use
    uint32_t partsUsed = 0;  // the parts this draw uses, the first ones
};
// Where a dispatch puts its triangles (a part of a queue, or none: filled at once, textured ones with the
// draw's plan) and counts them.
struct ZuTexturedPlan;
struct ZuTriangleSink {
    ZuTriangleQueue* queue;
    uint32_t part;
    ZuDrawStats* stats;
    const ZuTexturedPlan* plan = nullptr;  // texturedDrawPlan's, when queue is null
};
// Empties the queue's first part for a draw on the device's threads; false on one thread, where triangles
// are filled as they come.
bool beginTriangleQueue(ZuDevice* device, ZuTriangleQueue* queue);
// Empties one part before a run of triangles is queued in it.
void clearTrianglePart(ZuTriangleQueue* queue, uint32_t part);
// Queues a triangle that fillTexturedTriangle (textured) or fillGouraudTriangle would fill.
void queueTriangle(const ZuTriangleSink& sink, bool textured, const ZuScreenVertex* a, const ZuScreenVertex* b,
                   const ZuScreenVertex* c);
// The threads fill the bands, each band's rows of its queued triangles in draw order, and the pixels that
// passed the depth test are added to the draw's statistics; returns when all are done.
void drawQueuedTriangles(ZuDevice* device, ZuTriangleQueue* queue);

// Calls job(begin, end) over consecutive runs of [0, count) on the device's threads, each run starting at a
// multiple of align (so that runs of a bit set write whole words of their own), and returns when all are
// done; on one thread, once over the whole. A job that captures by value keeps the one-thread loop's values
// in registers: that call runs a copy that no other thread is handed.
template <class Job>
void forEachRun(ZuDevice* device, size_t count, size_t align, const Job& job) {
    const uint32_t threads = device->work->workers.count();
    if (threads <= 1 || count <= align) {
        Job whole = job;
        whole(size_t(0), count);
        return;
    }
    const size_t runs = size_t(threads) * 4;
    auto bound = [&](size_t run) {
        const size_t at = count * run / runs;
        return run == runs ? count : at - at % align;
    };
    auto one = [&](uint32_t run) { job(bound(run), bound(run + 1)); };
    device->work->workers.run(uint32_t(runs), one);
}

// Vertex processing and dispatch (vertex_process.cpp).
bool processVertices(ZuDevice* device);
// The same with each distinct vertex of vertices made once.
bool processVertices(ZuDevice* device, const ZuDrawVertices* vertices);

// The sphere radius in world space: the measured radius grown by the world matrix's longest row of its
// upper 3 × 3 block when that row is longer than 1 beyond rounding (cull_frustum.cpp).
float worldSphereRadius(const ZuMatrix* world, float radius);

// A vertex between the transform and the divide, with what the rasterizers interpolate (clip.cpp).
struct ZuClipVertex {
    float x, y, z, w;         // the position after `combined`, before the divide by w
    float nearDistance;       // positive in front of the near plane, negative behind it
    uint32_t color;           // packed colour
    float u, v;               // texture coordinates
    float red, green, blue;   // the colour's channels, set and interpolated only while clipping
};

// A triangle clipped by the near plane, the positive-w plane and the four guard-band planes gains at most
// one vertex per plane; the room beyond nine absorbs rounding on slivers.
constexpr int ZuClipMaxVertices = 16;

// The guard band in pixels: clipped positions keep |x| and |y| within it, so the rasterizers' 16.16 values
// and their differences stay below 32768.
constexpr float ZuGuardBand = 16000.0f;

// Outcode bits: one per clip plane the vertex lies outside, and one for a non-finite position.
constexpr uint32_t ZuClipNonFinite = 0x40;
// The smallest w a clipped vertex keeps: the divide by w is then always by a positive number.
constexpr float ZuClipMinW = 1e-6f;

// Outcodes plane by plane (clip.cpp), and in packed lanes (vertex_packed.h), equal for every vertex;
// clipOutcode takes the one a draw chose.
uint32_t clipOutcodePlain(const ZuClipVertex* v);

// Clips the triangle (a, b, c) to the inside of every clip plane; writes the convex polygon that remains to
// out and returns its vertex count (0 when nothing remains).
int clipTriangle(const ZuClipVertex* a, const ZuClipVertex* b, const ZuClipVertex* c, ZuClipVertex* out);

// Divides by w and rounds x and y to pixels, as the rasterizers receive a vertex, written field by field into
// s: one division at a time (clip.cpp), or in packed lanes (vertex_packed.h), equal for every vertex;
// projectClipVertex takes the one a draw chose.
void projectClipVertexPlain(const ZuClipVertex* v, ZuScreenVertex* s);

// trunc(value + 0.5) in double precision, defined for every input: NaN gives 0, values beyond the 32-bit
// range give its nearest end.
inline int32_t roundToPixel(float value) {
    const double r = double(value) + 0.5;
    if (r != r) return 0;
    if (r <= -2147483649.0) return INT32_MIN;
    if (r >= 2147483648.0) return INT32_MAX;
    return int32_t(r);  // truncation toward zero
}

}  // namespace zu

using namespace zu;
