// The stages of the draw call and the per-draw state they hand on through the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "device/device.h"
#include "raster/raster.h"
#include "raster/textured_plan.h"

namespace zu {

enum ZuSphereClass { ZuSphereOutside = 0, ZuSphereCrossing = 1, ZuSphereInside = 2 };

// A table kept from draw to draw: room(n) makes room for n entries, their values unset (new storage is not
// written, so the pages a draw never reaches are never made), and keeps none of the old values when it
// grows; release gives the storage back.
template <class T>
struct ZuTable {
    T* room(size_t n) {
        if (n > capacity) {
            data.reset();
            data.reset(new T[n]);
            capacity = n;
        }
        return data.get();
    }
    void release() {
        data.reset();
        capacity = 0;
    }
    T* get() const { return data.get(); }

    std::unique_ptr<T[]> data;
    size_t capacity = 0;
};

// The most runs a pass of a draw is cut into: four a thread, so that a thread that comes late still leaves
// work to share.
constexpr uint32_t ZuMaxRuns = ZuMaxThreads * 4;

// The vertices of a draw, found by their bytes for every pass: what a pass makes of a vertex depends only on
// the components it reads, and every pass reads a subset of the key (vertex_process.cpp). A large draw finds
// its repeated vertices (a repeated vertex may still get two ids; both give the same results); the plain
// path is the identity index, every vertex its own key. A run holds whole triangles (from a multiple of 64,
// so that its marks write whole words of the set) and finds repeats among its own vertices only: run r of
// the stream's vertices [begin, end) keeps its keys, and every table per id, at ids [begin, begin + distinct),
// so each pass of a run reads its own ids alone. The ids past a run's distinct ones stay unused, and their
// pages untouched.
struct ZuMemoKey {
    ZuVector3 position;
    uint32_t color[3];  // the normal's bits, or the diffuse colour in color[0]
    float u, v;
};
struct ZuIndexRun {
    size_t begin, end;  // the run's vertices: three times its triangles
    size_t distinct;    // its keys, at ids [begin, begin + distinct)
};
struct ZuDrawVertices {
    uint32_t vertexCount = 0;  // the vertices of the draw's whole triangles
    uint32_t runCount = 0;
    ZuIndexRun runs[ZuMaxRuns];
    ZuTable<uint32_t> ids;         // per vertex: its id
    ZuTable<ZuMemoKey> keys;       // per id: every component vertex processing reads
    ZuTable<ZuVector3> world;      // per id: its position after the world matrix (culling), and one more
    ZuTable<uint8_t> inside;       // per id: 1 inside every frustum plane, else 0
    ZuTable<uint32_t> slots;       // the runs' hash tables, 1 << 12 entries each

    // The keys of every run together.
    size_t distinct() const {
        size_t total = 0;
        for (uint32_t r = 0; r < runCount; ++r) total += runs[r].distinct;
        return total;
    }
};

// What a run of the index makes besides keys and ids.
struct ZuVertexPass {
    bool deduplicate;        // find repeated vertices; false: the identity index
    const ZuMatrix* world;   // world positions by this matrix, or none
    const ZuPlane* planes;   // inside verdicts against these six planes (needs world), or none
};

// Below this many triangles a draw rarely repeats a vertex, and finding repeats costs more than it saves.
constexpr uint32_t ZuIndexMinTriangles = 64;

// Whether a draw of the bound stream finds its repeated vertices: enough triangles for it to pay, a
// position, and the plain paths not forced.
bool deduplicatesVertices(const ZuDevice* device);

// The runs each pass of a draw of `triangles` triangles is cut into on the device's threads: one on one
// thread or for a small draw, else up to four a thread, each of at least 64 triangles.
uint32_t drawRuns(const ZuDevice* device, uint32_t triangles);

// Cuts the bound stream's whole triangles into runCount runs and makes room in the tables pass asks for, so
// that indexRun may follow on any thread; the stream needs a position.
void beginIndex(ZuDevice* device, ZuDrawVertices* vertices, const ZuVertexPass& pass, uint32_t runCount);
// Run r of the index, on any thread: its keys and ids, then what pass asks for.
void indexRun(const ZuDevice* device, ZuDrawVertices* vertices, const ZuVertexPass& pass, uint32_t r);
// Both, the runs on the device's threads (one hand-over when there are several).
void indexDrawVertices(ZuDevice* device, ZuDrawVertices* vertices, const ZuVertexPass& pass, uint32_t runCount);
// The same for a stand-alone pass: the index if it pays (true), else the identity index, on the device's
// runs with nothing else made.
bool indexDrawVertices(ZuDevice* device, ZuDrawVertices* vertices);
// The identity index of the bound stream (every vertex its own key), for a stand-alone pass.
void identityIndex(ZuDevice* device, ZuDrawVertices* vertices);

// The hash of a vertex's position: its three floats' bits, at p (which need not be aligned).
inline uint32_t ZuVertexHash(const void* p) {
    // Three reads of their own, each straight from p (one copy of all three went through the stack).
    const uint8_t* bytes = static_cast<const uint8_t*>(p);
    uint32_t x, y, z;
    std::memcpy(&x, bytes, sizeof x);
    std::memcpy(&y, bytes + 4, sizeof y);
    std::memcpy(&z, bytes + 8, sizeof z);
    return (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (z * 0xC2B2AE3Du);
}

// Back faces (cull_back.cpp): the pass on its own, over the identity index or the one given (whose world
// positions it makes), and its body, which marks triangles [begin, end) of the set by the world positions
// of vertices and returns how many face away. Runs that mark begin at multiples of 64 triangles, so that
// each writes whole words of the set.
bool cullBackFaces(ZuDevice* device);
bool cullBackFaces(ZuDevice* device, ZuDrawVertices* vertices);
uint32_t markFrontFaces(ZuDevice* device, const ZuDrawVertices& vertices, size_t begin, size_t end);
bool isFrontFacing(const ZuVector3* p0, const ZuVector3* p1, const ZuVector3* p2, const ZuDevice* device);
// isFrontFacing for the four triangles of corners ids[0 … 11] in packed lanes (vertex_lanes.cpp, where the
// build has them: ZuCullingLanes): bit k set when triangle k faces the camera at eye. Each position
// is read as 16 bytes, so the world table holds one entry more than its ids need.
uint32_t frontFacingGroup(const ZuVector3* world, const uint32_t* ids, const ZuVector3& eye);

// Frustum (cull_frustum.cpp): the pass on its own, over the identity index or the one given (whose world
// positions and verdicts it makes); its set-up (the view step of the combined matrix, the light directions,
// the frustum) with the bounding sphere's class; and its body, which removes the visible triangles of
// [begin, end) with no corner inside by the verdicts of vertices and returns how many it removed.
bool cullFrustum(ZuDevice* device);
bool cullFrustum(ZuDevice* device, ZuDrawVertices* vertices);
ZuSphereClass frustumSetUp(ZuDevice* device);
uint32_t markInsideFrustum(ZuDevice* device, const ZuDrawVertices& vertices, size_t begin, size_t end);
// World positions of run r's ids, for both culling passes, and their inside verdicts when planes is not null.
void worldPositions(const ZuMatrix* world, const ZuPlane* planes, ZuDrawVertices* vertices, uint32_t r);
// Whether the build has the culling passes' packed lanes (vertex_lanes.cpp): worldPositionGroup, four ids at a
// time, and frontFacingGroup, four triangles at a time.
#if defined(__SSE2__)
constexpr bool ZuCullingLanes = true;
#else
constexpr bool ZuCullingLanes = false;
#endif
// worldPositions' position and verdict (when planes is not null) for ids [id, id + 4), exactly as it makes
// them one at a time.
void worldPositionGroup(const ZuMatrix* world, const ZuPlane* planes, const ZuMemoKey* keys, size_t id,
                        ZuVector3* positions, uint8_t* inside);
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
// own part, first run first; a small one in the first part.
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
// A draw whose fills wait: the plan of its textured triangles, made at its call (the texture, the depth
// buffer's paths), so a texture slot changed after it does not change its pixels.
struct ZuPendingDraw {
    ZuTexturedPlan plan;
};
// Where a dispatch puts its triangles (a part of a queue, or none: filled at once, textured ones with the
// draw's plan) and counts them.
struct ZuTriangleSink {
    ZuTriangleQueue* queue;
    uint32_t part;
    ZuDrawStats* stats;
    const ZuTexturedPlan* plan = nullptr;  // texturedDrawPlan's, when queue is null
};
// Readies the queue's bands and parts for a draw on the device's threads (each run of the dispatch empties
// its own part); false on one thread, where triangles are filled as they come.
bool beginTriangleQueue(ZuDevice* device, ZuTriangleQueue* queue);
// Makes room in part `part` for a run of `triangles` whole triangles, on the calling thread, so that the
// threads queue into storage the frame's thread made in one piece (storage that each thread grows piecemeal
// stays with the process in its allocator's pools, even when freed and trimmed).
void roomInTrianglePart(ZuTriangleQueue* queue, uint32_t part, size_t triangles);
// Empties one part before a run of triangles is queued in it.
void clearTrianglePart(ZuTriangleQueue* queue, uint32_t part);
// Queues a triangle that fillTexturedTriangle (textured) or fillGouraudTriangle would fill.
void queueTriangle(const ZuTriangleSink& sink, bool textured, const ZuScreenVertex* a, const ZuScreenVertex* b,
                   const ZuScreenVertex* c);
// The threads fill the bands, each band's rows of its queued triangles in draw order, and the pixels that
// passed the depth test are added to the draw's statistics; returns when all are done. With the fills
// deferred (ZuDeviceSetDeferredFills) the queue is kept as a pending draw instead, with the plan of its
// textured triangles as the device now stands, and filled by the next finish.
void drawQueuedTriangles(ZuDevice* device, ZuTriangleQueue* queue);
// Rows [first, end) of one band of a queue: its triangles there, in draw order, the textured ones with plan;
// returns the pixels that passed the depth test.
uint64_t fillQueueBand(ZuDevice* device, const ZuTriangleQueue& queue, const ZuTexturedPlan& plan, uint32_t band);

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

// forEachRun over jobs that each return a count (of triangles marked, say); returns the counts' sum.
template <class Job>
uint32_t sumOverRuns(ZuDevice* device, size_t count, size_t align, const Job& job) {
    std::atomic<uint32_t> sum{0};
    std::atomic<uint32_t>* const total = &sum;
    forEachRun(device, count, align, [=](size_t begin, size_t end) {
        total->fetch_add(job(begin, end), std::memory_order_relaxed);
    });
    return sum.load(std::memory_order_relaxed);
}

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

// The vertex after the transform, ready for the dispatch: its outcode, and its screen vertex when the
// outcode is 0 (no clip plane cuts it), which is then the only case that reads it.
struct ZuReadyVertex {
    ZuClipVertex clip;
    uint32_t outcode;
    ZuScreenVertex screen;
};

// The vertices the dispatch made, per id, and which ids a visible triangle uses.
struct ZuMadeVertices {
    ZuTable<uint8_t> used;
    ZuTable<ZuReadyVertex> made;
};

// What a draw makes each vertex with: a record of values, so that the draw's one-thread loops keep them in
// registers while the threads take a copy of their own.
struct ZuVertexMaker {
    ZuDevice* device;
    ZuMatrix normalMatrix;  // the transpose of the inverse world matrix's upper 3 × 3 block
    float nearPlane[4];
    const ZuLightingSetup* lighting;  // null: lightVertex at each vertex
    bool hasNormal;
    bool textured;
    bool packed;
    bool groups;  // makeVertexGroup serves the draw (makesVertexGroups)
};

// Makes r from key: the position after the combined matrix with its near distance, the colour (the stored
// one, or the normal turned, normalised for a textured draw, and lit), the texture pair, the outcode, and
// the screen vertex when the outcode is 0 (else a zero one).
void makeVertex(const ZuVertexMaker& maker, ZuReadyVertex& r, const ZuMemoKey& key);
// Whether makeVertexGroup may make the draw's vertices: packed lanes in the build and chosen, a normal, and
// lighting prepared without the specular term (whose power has no lane form).
bool makesVertexGroups(const ZuVertexMaker& maker);
// made[ids[k]] from keys[ids[k]] for k = 0 … 3, each exactly as makeVertex makes it, four vertices in packed
// lanes (vertex_lanes.cpp); a group may name an id more than once. Only where makesVertexGroups.
void makeVertexGroup(const ZuVertexMaker& maker, const ZuMemoKey* keys, const uint32_t* ids, ZuReadyVertex* made);

// The material colours the lighting carries from draw to draw (lighting.cpp), read and put back whole.
struct ZuMaterialSources {
    ZuColorValue ambient, diffuse, specular;
};
ZuMaterialSources materialSources();
void setMaterialSources(const ZuMaterialSources& sources);

// The dispatch of a draw's visible triangles (vertex_process.cpp): made once for the draw by beginDispatch,
// run over the index's runs by dispatchTriangles (in order, each into a part of the queue), and ended by
// endDispatch. A run marks the ids its visible triangles use, makes them in id order, and then draws its
// triangles from the made vertices; its ids are its own, so runs on several threads share nothing.
struct ZuDispatch {
    ZuDevice* device;
    const ZuDrawVertices* vertices;
    ZuMadeVertices* made;
    ZuTriangleQueue* queue;  // null: each triangle filled at once
    ZuTexturedPlan plan;     // the draw's, when queue is null
    ZuVertexMaker maker;
    ZuLightingSetup lighting;
    ZuMaterialSources sources;  // as they were before the draw prepared its lighting
    bool draws;    // the format has a normal or a colour: the triangles are drawn
    bool keep;     // vertices are kept by id; false: lightVertex reads the device at each corner, on this thread
    bool prepared; // the lighting was prepared (the sources are put back when no triangle is visible)
    bool texturedFill;
};
// Prepares d for the bound stream with vertices and made; false when the draw dispatches nothing (a fill mode
// other than solid, or no position), with the cursors at the stream's start.
bool beginDispatch(ZuDevice* device, const ZuDrawVertices* vertices, ZuMadeVertices* made, ZuTriangleQueue* queue,
                   ZuDispatch* d);
// Dispatches the visible triangles of the index's runs [first, end) into part `part`; returns how many were
// visible.
uint32_t dispatchTriangles(const ZuDispatch& d, uint32_t part, uint32_t first, uint32_t end);
// Ends the draw's dispatch after parts [0, parts): the parts' counts added to the draw's statistics, the
// sources put back when no triangle was visible, the queue filled, and the cursors at the stream's end.
void endDispatch(ZuDispatch& d, uint32_t parts, bool anyVisible);

// Vertex processing and dispatch on their own: the identity index, or the one given, made and drawn.
bool processVertices(ZuDevice* device);
bool processVertices(ZuDevice* device, const ZuDrawVertices* vertices);

// The counts of one run of a draw, on cache lines of its own.
struct alignas(64) ZuRunCounts {
    uint32_t backFacing, outsideFrustum, visible;
};
// The frustum the last draw built, and the matrices it built it from.
struct ZuFrustumMemo {
    ZuMatrix view, projection;
    ZuFrustum frustum;
    bool valid;
};
// The tables of a device's draws, kept from draw to draw so that a draw allocates nothing once they have
// grown, and given back (release) by ZuDeviceTrim, or at a draw when every draw of that frame and the one
// before it needed under a quarter of the room held (keepOrRelease).
struct ZuDrawTables {
    ZuFrustumMemo frustumMemo{};
    ZuDrawVertices vertices;
    ZuRunCounts counts[ZuMaxRuns];
    ZuMadeVertices made;
    // The draws' triangle queues: a draw queues into the one after the pending draws' (the first when none
    // waits), so a pending draw keeps its own until its fills are done.
    std::vector<ZuTriangleQueue> queues;
    std::vector<ZuPendingDraw> pending;  // draws whose fills wait, in draw order: draw k's in queues[k]
    size_t pendingTriangles = 0;         // the triangles their queues hold
    std::vector<const ZuTexture*> pendingTextures;  // the textures they sample, each once
    // Set once some bands' rows were settled ahead of the others (ZuDeviceSettleRows): band b has done the
    // first bandDone[b] steps of what waits (the clear, when one waits, and then the draws in order).
    bool partlySettled = false;
    std::vector<uint32_t> bandDone;
    uint64_t frameOfNeeds = 0;    // the frame (clear count) whose draws frameNeed covers
    size_t frameNeed = 0;         // the most vertices a draw of that frame needed
    size_t previousFrameNeed = 0; // the same for the frame before it

    // The vertices the per-vertex tables have room for.
    size_t room() const { return vertices.ids.capacity; }
    // Applies the rule before a draw of `need` vertices in frame `frame`; nothing is given back while fills
    // wait.
    void keepOrRelease(uint64_t frame, size_t need);
    void release();
    // The queue the next draw queues into.
    ZuTriangleQueue& nextQueue() {
        if (queues.size() <= pending.size()) queues.resize(pending.size() + 1);
        return queues[pending.size()];
    }
};

// The most draws whose fills may wait, and the most triangles their queues may hold together: a draw that
// would pass either bound finishes the waiting ones, so the memory they hold stays bounded (about 7 MB of
// queued triangles at most besides one draw's own).
constexpr size_t ZuMaxPendingDraws = 32;
constexpr size_t ZuMaxPendingTriangles = 65536;

// Records a filled queue as a pending draw (drawQueuedTriangles with the fills deferred).
void deferQueuedTriangles(ZuDevice* device, ZuTriangleQueue* queue, size_t triangles);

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
