// Vertex processing and triangle dispatch: transform, light, clip, divide, round to pixels, rasterize.
#include <cstddef>
#include <cstring>

#include "pipeline/draw_state.h"
#include "pipeline/vertex_packed.h"
#include "raster/textured_plan.h"

namespace zu {

namespace {

// The near plane as a plane in object space: column 2 of world × view × projection, the depth before the
// divide, which is 0 on the near plane and positive in front of it. Pre-transformed positions skip those
// matrices, so for them it is z = 0.
void objectNearPlane(const ZuDevice* device, float plane[4]) {
    if (device->vertexFormat & ZuFormatPositionW) {
        plane[0] = 0.0f;
        plane[1] = 0.0f;
        plane[2] = 1.0f;
        plane[3] = 0.0f;
        return;
    }
    ZuMatrix worldView, worldViewProjection;
    ZuMatrixMultiply(&worldView, &device->world, &device->view);
    ZuMatrixMultiply(&worldViewProjection, &worldView, &device->projection);
    plane[0] = worldViewProjection[2];
    plane[1] = worldViewProjection[6];
    plane[2] = worldViewProjection[10];
    plane[3] = worldViewProjection[14];
}

// The position after `combined`, before the divide; the sums are those of ZuVector3TransformPoint, so a
// vertex divided later lands on exactly the same screen point. The other fields are 0. Written in place,
// field by field: a record built elsewhere and copied in would be read back wide from narrow stores.
void transformVertex(const ZuMatrix& combined, const float* nearPlane, const ZuVector3& p, ZuClipVertex* v) {
    const float* m = combined.m;
    v->w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    v->x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    v->y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    v->z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    v->nearDistance = p.x * nearPlane[0] + p.y * nearPlane[1] + p.z * nearPlane[2] + nearPlane[3];
    v->color = 0;
    v->u = v->v = 0.0f;
    v->red = v->green = v->blue = 0.0f;
}

// Fills the triangle now, or queues it for the device's threads; either way it counts for its rasterizer.
void fillTriangle(ZuDevice* device, const ZuTriangleSink& sink, bool textured, const ZuScreenVertex* a,
                  const ZuScreenVertex* b, const ZuScreenVertex* c) {
    ++(textured ? sink.stats->textured : sink.stats->gouraud);
    if (sink.queue) {
        queueTriangle(sink, textured, a, b, c);
    } else if (textured) {
        device->drawStats.depthPassed += fillTexturedTriangle(device, *sink.plan, a, b, c);
    } else {
        fillGouraudTriangle(device, a, b, c);
    }
}

void makeReady(ZuReadyVertex* r, bool packed) {
    r->outcode = clipOutcode(packed, &r->clip);
    if (r->outcode == 0) {
        projectClipVertex(packed, &r->clip, &r->screen);
    } else {
        r->screen = ZuScreenVertex{};
    }
}

// What remains of a triangle that a clip plane cuts, drawn as a fan. A function of its own, so that the
// path of whole triangles, nearly all of them, keeps no room for the polygon.
void drawClippedTriangle(ZuDevice* device, const ZuTriangleSink& sink, bool textured, bool packed,
                         const ZuReadyVertex* r0, const ZuReadyVertex* r1, const ZuReadyVertex* r2) {
    const uint32_t c0 = r0->outcode, c1 = r1->outcode, c2 = r2->outcode;
    ++sink.stats->clipped;
    if (((c0 | c1 | c2) & ZuClipNonFinite) || (c0 & c1 & c2)) return;
    ZuClipVertex polygon[ZuClipMaxVertices];
    const int count = clipTriangle(&r0->clip, &r1->clip, &r2->clip, polygon);
    if (count < 3) return;
    ZuScreenVertex s[ZuClipMaxVertices];
    for (int i = 0; i < count; ++i) projectClipVertex(packed, &polygon[i], &s[i]);
    for (int i = 1; i + 1 < count; ++i) fillTriangle(device, sink, textured, &s[0], &s[i], &s[i + 1]);
}

// Rasterizes a triangle given before the divide. One wholly inside every clip plane goes straight through;
// otherwise what remains after clipping is drawn as a fan.
inline void drawTriangle(ZuDevice* device, const ZuTriangleSink& sink, bool textured, bool packed,
                         const ZuReadyVertex* r0, const ZuReadyVertex* r1, const ZuReadyVertex* r2) {
    if ((r0->outcode | r1->outcode | r2->outcode) == 0) {
        fillTriangle(device, sink, textured, &r0->screen, &r1->screen, &r2->screen);
        return;
    }
    drawClippedTriangle(device, sink, textured, packed, r0, r1, r2);
}

}  // namespace

void ZuVertexMaker::make(ZuReadyVertex& r, const ZuMemoKey& key) const {
    transformVertex(device->combined, nearPlane, key.position, &r.clip);
    if (!hasNormal) {
        // Colour only: the stored colours, no lighting, the Gouraud rasterizer whatever the states say.
        r.clip.color = key.color[0];
    } else {
        ZuVector3 a;
        std::memcpy(&a, key.color, sizeof a);
        const float* n = normalMatrix.m;
        ZuVector3 normal{a.x * n[0] + a.y * n[1] + a.z * n[2], a.x * n[4] + a.y * n[5] + a.z * n[6],
                         a.x * n[8] + a.y * n[9] + a.z * n[10]};
        if (textured) ZuVector3Normalize(&normal, &normal);
        r.clip.color = lighting ? lightPrepared(lighting, normal.x, normal.y, normal.z)
                                : lightVertex(device, normal.x, normal.y, normal.z);
    }
    r.clip.u = key.u;
    r.clip.v = key.v;
    makeReady(&r, packed);
}

namespace {

// The component offsets vertex processing reads at, found by the walk on the first vertex, and which of them
// the format has.
struct ZuVertexLayout {
    bool hasNormal, hasDiffuse, readsTexture;
    bool packed;  // position, normal and texture pair lie at 0, 12 and 24: the vertex's first 32 bytes are its key
    size_t position, color, texture;
};

// The byte offset of a component within a vertex: the sizes of the components of lower bits, in the order
// the device's walk reaches them.
size_t componentOffset(uint32_t format, uint32_t flag) {
    size_t offset = 0;
    for (uint32_t bit = 1; bit < flag; bit <<= 1) {
        if (format & bit) offset += ZuVertexComponentSize(bit);
    }
    return offset;
}

ZuVertexLayout vertexLayout(ZuDevice* device) {
    const uint32_t format = device->vertexFormat;
    ZuVertexLayout l;
    l.hasNormal = (format & ZuFormatNormal) != 0;
    l.hasDiffuse = (format & ZuFormatDiffuse) != 0;
    l.readsTexture = (format & ZuFormatTex1) != 0 && (l.hasNormal || l.hasDiffuse);
    // Offsets from the format alone, so a draw with no stream (a null base) walks no pointer.
    l.position = componentOffset(format, ZuFormatPosition);
    l.color = componentOffset(format, l.hasNormal ? ZuFormatNormal : ZuFormatDiffuse);
    l.texture = componentOffset(format, ZuFormatTex1);
    static_assert(sizeof(ZuMemoKey) == 32 && offsetof(ZuMemoKey, color) == 12 && offsetof(ZuMemoKey, u) == 24,
                  "the key lays out position, normal and texture pair as a packed vertex does");
    l.packed = l.hasNormal && l.readsTexture && l.position == 0 && l.color == 12 && l.texture == 24;
    return l;
}

// The key of one vertex: the components vertex processing reads, zero where it reads none.
ZuMemoKey memoKey(const ZuVertexLayout& l, const uint8_t* vertex) {
    ZuMemoKey key;
    if (l.packed) {
        // One wide copy, which the comparison then reads back at the same widths.
        std::memcpy(&key, vertex, sizeof key);
        return key;
    }
    std::memcpy(&key.position, vertex + l.position, sizeof key.position);
    key.color[0] = key.color[1] = key.color[2] = 0;
    if (l.hasNormal) {
        std::memcpy(key.color, vertex + l.color, sizeof key.color);
    } else if (l.hasDiffuse) {
        std::memcpy(key.color, vertex + l.color, sizeof key.color[0]);
    }
    key.u = key.v = 0.0f;
    if (l.readsTexture) {
        std::memcpy(&key.u, vertex + l.texture, sizeof key.u);
        std::memcpy(&key.v, vertex + l.texture + sizeof key.u, sizeof key.v);
    }
    return key;
}

// A direct-mapped table on the position from key to id + 1 (0: empty); a collision replaces the entry, and
// the vertex it held gets a new id when it comes again.
constexpr int kIndexBits = 12;

// Indexes vertices [begin, end) of the stream: each new key written at keys[begin + n] for the n keys before
// it, the vertices' ids to ids[begin, end); returns how many keys it wrote. With deduplicate false, every
// vertex is its own key (the identity index).
size_t indexVertices(const ZuVertexLayout& layout, const uint8_t* stream, size_t stride, size_t begin, size_t end,
                     bool deduplicate, uint32_t* table, ZuMemoKey* keys, uint32_t* ids) {
    const uint8_t* vertex = stream + begin * stride;
    if (!deduplicate) {
        for (size_t i = begin; i < end; ++i, vertex += stride) {
            keys[i] = memoKey(layout, vertex);
            ids[i] = uint32_t(i);
        }
        return end - begin;
    }
    std::memset(table, 0, sizeof(uint32_t) << kIndexBits);
    uint32_t next = uint32_t(begin);
    if (layout.packed) {
        // The vertex's first 32 bytes are its key: hashed and compared where they lie in the stream, and
        // copied only when new.
        for (size_t i = begin; i < end; ++i, vertex += stride) {
            uint32_t& slot = table[ZuVertexHash(vertex) >> (32 - kIndexBits)];
            if (slot == 0 || std::memcmp(&keys[slot - 1], vertex, sizeof(ZuMemoKey)) != 0) {
                keys[next] = memoKey(layout, vertex);
                slot = ++next;
            }
            ids[i] = slot - 1;
        }
        return next - begin;
    }
    for (size_t i = begin; i < end; ++i, vertex += stride) {
        const ZuMemoKey key = memoKey(layout, vertex);
        uint32_t& slot = table[ZuVertexHash(&key.position) >> (32 - kIndexBits)];
        // Bytes, not values: equal bytes make the same results, and NaN or −0 keys stay apart.
        if (slot == 0 || std::memcmp(&keys[slot - 1], &key, sizeof key) != 0) {
            keys[next] = key;
            slot = ++next;
        }
        ids[i] = slot - 1;
    }
    return next - begin;
}

}  // namespace

bool deduplicatesVertices(const ZuDevice* device) {
    return (device->vertexFormat & ZuFormatPosition) && device->vertexCount / 3 >= ZuIndexMinTriangles &&
           !ZuPlainPathsForced();
}

uint32_t drawRuns(const ZuDevice* device, uint32_t triangles) {
    const uint32_t threads = device->work->workers.count();
    if (threads <= 1) return 1;
    const uint32_t most = threads * 4, fit = triangles / 64;
    return fit < 1 ? 1 : (fit < most ? fit : most);
}

namespace {

// Run r of the vertex pass, on any thread: its keys and ids, then its world positions, verdicts and states.
void indexRun(const ZuVertexLayout& layout, const ZuDevice* device, ZuDrawVertices* vertices, const ZuVertexPass& pass,
              uint32_t r) {
    ZuIndexRun& run = vertices->runs[r];
    run.distinct = indexVertices(layout, device->streamData, device->vertexStride, run.begin, run.end,
                                 pass.deduplicate, vertices->slots.get() + (size_t(r) << kIndexBits),
                                 vertices->keys.get(), vertices->ids.get());
    if (pass.world) worldPositions(pass.world, pass.planes, vertices, r);
    if (pass.made) resetMade(pass.made, *vertices, r);
}

}  // namespace

void indexDrawVertices(ZuDevice* device, ZuDrawVertices* vertices, const ZuVertexPass& pass, uint32_t runCount) {
    const size_t vertexCount = size_t(device->vertexCount / 3) * 3;
    vertices->vertexCount = uint32_t(vertexCount);
    vertices->runCount = runCount;
    vertices->deduplicated = pass.deduplicate;
    for (uint32_t r = 0; r < runCount; ++r) {
        vertices->runs[r].begin = vertexCount * r / runCount;
        vertices->runs[r].end = vertexCount * (r + 1) / runCount;
    }
    vertices->ids.room(vertexCount);
    vertices->keys.room(vertexCount);
    if (pass.deduplicate) vertices->slots.room(size_t(runCount) << kIndexBits);
    if (pass.world) vertices->world.room(vertexCount);
    if (pass.planes) vertices->inside.room(vertexCount);
    if (pass.made) {
        pass.made->state.room(vertexCount);
        pass.made->made.room(vertexCount);
        pass.made->claimed.room(vertexCount);
    }
    // The components' places, found once for every run.
    const ZuVertexLayout layout = vertexLayout(device);
    if (runCount == 1) {
        indexRun(layout, device, vertices, pass, 0);
        return;
    }
    auto one = [&](uint32_t r) { indexRun(layout, device, vertices, pass, r); };
    device->work->workers.run(runCount, one);
}

bool indexDrawVertices(ZuDevice* device, ZuDrawVertices* vertices) {
    const bool deduplicate = deduplicatesVertices(device);
    const ZuVertexPass pass{deduplicate, nullptr, nullptr, nullptr};
    indexDrawVertices(device, vertices, pass, drawRuns(device, device->vertexCount / 3));
    return deduplicate;
}

void resetMade(ZuMadeVertices* made, const ZuDrawVertices& vertices, uint32_t r) {
    const ZuIndexRun& run = vertices.runs[r];
    std::atomic<uint8_t>* state = made->state.get();
    for (size_t id = run.begin; id < run.begin + run.distinct; ++id) state[id].store(0, std::memory_order_relaxed);
}

bool beginDispatch(ZuDevice* device, const ZuDrawVertices* vertices, ZuMadeVertices* made, ZuTriangleQueue* queue,
                   bool shared, ZuDispatch* d) {
    uint32_t lastBit;
    ZuDeviceWalkBegin(device, &lastBit);
    uint32_t fillMode = 0;
    ZuDeviceGetRenderState(device, ZuRsFillMode, &fillMode);
    const uint32_t format = device->vertexFormat;
    if (fillMode != ZuFillSolid || !(format & ZuFormatPosition)) return false;

    const bool hasNormal = (format & ZuFormatNormal) != 0;
    const bool textured = (device->stateBits & ZuStateTexturedDepthBit) != 0;
    d->device = device;
    d->vertices = vertices;
    d->made = made;
    d->queue = queue;
    // The triangles are queued for the device's threads, or filled at once on one thread, the textured ones
    // with the paths chosen once for the draw.
    if (!queue) d->plan = texturedDrawPlan(device);
    d->draws = hasNormal || (format & ZuFormatDiffuse) != 0;
    d->texturedFill = hasNormal && textured;
    d->shared = shared;

    // The outcodes and divisions of the draw's vertices in packed lanes, or the plain forms they equal.
    ZuVertexMaker& maker = d->maker;
    maker.device = device;
    maker.hasNormal = hasNormal;
    maker.textured = textured;
    maker.packed = !ZuPlainPathsForced();
    maker.lighting = nullptr;
    // Normals turn with the positions: the transpose of the inverse world matrix's upper 3 × 3 block.
    // It is the same for every triangle of the draw, so it is made once.
    if (hasNormal) {
        ZuMatrix inverse;
        ZuMatrixInverse(&inverse, &device->world);
        ZuMatrixCopyUnitW(&maker.normalMatrix, &inverse);
    }
    objectNearPlane(device, maker.nearPlane);

    // The lighting terms that do not depend on the normal are made once, as the draw's first lit vertex
    // would make them; a draw that lights no vertex puts the sources back as they were. With more lights
    // than a setup holds, lightVertex lights each corner, on this thread.
    d->prepared = d->draws && hasNormal;
    d->keep = true;
    if (d->prepared) {
        d->sources = materialSources();
        d->keep = prepareLighting(device, &d->lighting);
        maker.lighting = d->keep ? &d->lighting : nullptr;
    }
    return true;
}

uint32_t dispatchTriangles(const ZuDispatch& d, uint32_t part, size_t begin, size_t end) {
    ZuDevice* const device = d.device;
    ZuTriangleQueue* const queue = d.queue;
    if (queue) clearTrianglePart(queue, part);
    const ZuTriangleSink sink = queue ? ZuTriangleSink{queue, part, &queue->parts[part].stats}
                                      : ZuTriangleSink{nullptr, 0, &device->drawStats, &d.plan};
    const std::vector<bool>& visibleSet = device->triangleVisible;
    const size_t marked = visibleSet.size() < end ? visibleSet.size() : end;
    if (!d.draws) return 0;
    const uint32_t* const ids = d.vertices->ids.get();
    const ZuMemoKey* const keys = d.vertices->keys.get();
    const ZuVertexMaker maker = d.maker;
    const bool textured = d.texturedFill;
    uint32_t visible = 0;
    if (!d.keep) {
        // lightVertex reads the device at each call, so its colours are not kept.
        for (size_t i = begin; i < marked; ++i) {
            if (!visibleSet[i]) continue;
            ++visible;
            const uint32_t* corner = ids + i * 3;
            ZuReadyVertex unkept[3];
            for (int k = 0; k < 3; ++k) maker.make(unkept[k], keys[corner[k]]);
            drawTriangle(device, sink, textured, maker.packed, &unkept[0], &unkept[1], &unkept[2]);
        }
        return visible;
    }
    // The vertices are claimed in one loop and made in a second, so no branch of the making waits on
    // whether a corner is new; what a vertex is made of depends on its key alone, so the order changes nothing.
    std::atomic<uint8_t>* const state = d.made->state.get();
    ZuReadyVertex* const made = d.made->made.get();
    uint32_t* const claimed = d.made->claimed.get() + begin * 3;
    size_t claims = 0;
    for (size_t i = begin; i < marked; ++i) {
        if (!visibleSet[i]) continue;
        ++visible;
        const uint32_t* corner = ids + i * 3;
        for (int k = 0; k < 3; ++k) {
            const uint32_t id = corner[k];
            if (state[id].load(std::memory_order_relaxed) != 0) continue;
            uint8_t unclaimed = 0;
            if (d.shared ? state[id].compare_exchange_strong(unclaimed, 1, std::memory_order_relaxed)
                         : (state[id].store(1, std::memory_order_relaxed), true)) {
                claimed[claims++] = id;
            }
        }
    }
    for (size_t c = 0; c < claims; ++c) maker.make(made[claimed[c]], keys[claimed[c]]);
    for (size_t c = 0; c < claims; ++c) state[claimed[c]].store(2, std::memory_order_release);
    for (size_t i = begin; i < marked; ++i) {
        if (!visibleSet[i]) continue;
        const uint32_t* corner = ids + i * 3;
        const ZuReadyVertex* ready[3];
        ZuReadyVertex copy[3];
        for (int k = 0; k < 3; ++k) {
            const uint32_t id = corner[k];
            ready[k] = &made[id];
            if (d.shared && state[id].load(std::memory_order_acquire) != 2) {
                maker.make(copy[k], keys[id]);
                ready[k] = &copy[k];
            }
        }
        drawTriangle(device, sink, textured, maker.packed, ready[0], ready[1], ready[2]);
    }
    return visible;
}

void endDispatch(ZuDispatch& d, uint32_t parts, bool anyVisible) {
    ZuDevice* const device = d.device;
    if (d.prepared && !anyVisible) setMaterialSources(d.sources);
    device->nextVertex = device->vertexCursor = device->streamData + size_t(device->vertexCount / 3) * 3 *
                                                                         device->vertexStride;
    ZuTriangleQueue* const queue = d.queue;
    if (!queue) return;
    queue->partsUsed = parts;
    for (uint32_t p = 0; p < parts; ++p) {
        const ZuDrawStats& counted = queue->parts[p].stats;
        device->drawStats.clipped += counted.clipped;
        device->drawStats.textured += counted.textured;
        device->drawStats.gouraud += counted.gouraud;
    }
    drawQueuedTriangles(device, queue);
}

bool processVertices(ZuDevice* device) { return processVertices(device, nullptr); }

bool processVertices(ZuDevice* device, const ZuDrawVertices* vertices) {
    ZuDrawTables& tables = *device->work->tables;
    ZuMadeVertices* const made = &tables.made;
    const uint32_t triangles = device->vertexCount / 3;
    const uint32_t runs = drawRuns(device, triangles);
    ZuTriangleQueue* const queue = beginTriangleQueue(device, &tables.queue) ? &tables.queue : nullptr;
    ZuDispatch d;
    if (!beginDispatch(device, vertices ? vertices : &tables.vertices, made, queue, runs > 1, &d)) return true;
    if (!vertices) {
        const ZuVertexPass pass{false, nullptr, nullptr, made};
        indexDrawVertices(device, &tables.vertices, pass, runs);
        vertices = &tables.vertices;
    } else {
        made->state.room(vertices->vertexCount);
        made->made.room(vertices->vertexCount);
        made->claimed.room(vertices->vertexCount);
        for (uint32_t r = 0; r < vertices->runCount; ++r) resetMade(made, *vertices, r);
    }
    const uint32_t parts = d.keep ? runs : 1;
    std::atomic<uint32_t> visible{0};
    auto one = [&](uint32_t run) {
        const size_t from = size_t(triangles) * run / parts, to = size_t(triangles) * (run + 1) / parts;
        visible.fetch_add(dispatchTriangles(d, run, from, to), std::memory_order_relaxed);
    };
    if (parts == 1) {
        one(0);
    } else {
        device->work->workers.run(parts, one);
    }
    endDispatch(d, parts, visible.load() > 0);
    return true;
}

}  // namespace zu
