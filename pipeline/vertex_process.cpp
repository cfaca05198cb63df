// Vertex processing and triangle dispatch: transform, light, clip, divide, round to pixels, rasterize.
#include <algorithm>
#include <atomic>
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

// makeVertex for the corners of a draw lit by lightVertex at each corner (more lights than a setup holds),
// kept out of line so that the loops of the common case stay tight.
__attribute__((noinline)) void makeVertexApart(const ZuVertexMaker& maker, ZuReadyVertex& r, const ZuMemoKey& key) {
    makeVertex(maker, r, key);
}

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

ZuVertexLayout vertexLayout(const ZuDevice* device) {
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

void makeVertex(const ZuVertexMaker& maker, ZuReadyVertex& r, const ZuMemoKey& key) {
    const ZuDevice* const device = maker.device;
    transformVertex(device->combined, maker.nearPlane, key.position, &r.clip);
    if (!maker.hasNormal) {
        // Colour only: the stored colours, no lighting, the Gouraud rasterizer whatever the states say.
        r.clip.color = key.color[0];
    } else {
        ZuVector3 a;
        std::memcpy(&a, key.color, sizeof a);
        const float* n = maker.normalMatrix.m;
        ZuVector3 normal{a.x * n[0] + a.y * n[1] + a.z * n[2], a.x * n[4] + a.y * n[5] + a.z * n[6],
                         a.x * n[8] + a.y * n[9] + a.z * n[10]};
        if (maker.textured) ZuVector3Normalize(&normal, &normal);
        r.clip.color = maker.lighting ? lightPrepared(maker.lighting, normal.x, normal.y, normal.z)
                                      : lightVertex(maker.device, normal.x, normal.y, normal.z);
    }
    r.clip.u = key.u;
    r.clip.v = key.v;
    makeReady(&r, maker.packed);
}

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

void indexRun(const ZuDevice* device, ZuDrawVertices* vertices, const ZuVertexPass& pass, uint32_t r) {
    ZuIndexRun& run = vertices->runs[r];
    run.distinct = indexVertices(vertexLayout(device), device->streamData, device->vertexStride, run.begin, run.end,
                                 pass.deduplicate, vertices->slots.get() + (size_t(r) << kIndexBits),
                                 vertices->keys.get(), vertices->ids.get());
    if (pass.world) worldPositions(pass.world, pass.planes, vertices, r);
}

void beginIndex(ZuDevice* device, ZuDrawVertices* vertices, const ZuVertexPass& pass, uint32_t runCount) {
    const size_t triangles = device->vertexCount / 3, vertexCount = triangles * 3;
    vertices->vertexCount = uint32_t(vertexCount);
    vertices->runCount = runCount;
    // Runs of whole triangles, each from a multiple of 64 (drawRuns gives each at least 64).
    for (uint32_t r = 0; r < runCount; ++r) {
        const size_t at = triangles * r / runCount;
        vertices->runs[r].begin = 3 * (at - at % 64);
        if (r > 0) vertices->runs[r - 1].end = vertices->runs[r].begin;
    }
    vertices->runs[runCount - 1].end = vertexCount;
    vertices->ids.room(vertexCount);
    vertices->keys.room(vertexCount);
    if (pass.deduplicate) vertices->slots.room(size_t(runCount) << kIndexBits);
    if (pass.world) vertices->world.room(vertexCount + 1);
    if (pass.planes) vertices->inside.room(vertexCount);
}

void indexDrawVertices(ZuDevice* device, ZuDrawVertices* vertices, const ZuVertexPass& pass, uint32_t runCount) {
    beginIndex(device, vertices, pass, runCount);
    if (runCount == 1) {
        indexRun(device, vertices, pass, 0);
        return;
    }
    auto one = [&](uint32_t r) { indexRun(device, vertices, pass, r); };
    device->work->workers.run(runCount, one);
}

bool indexDrawVertices(ZuDevice* device, ZuDrawVertices* vertices) {
    const bool deduplicate = deduplicatesVertices(device);
    const ZuVertexPass pass{deduplicate, nullptr, nullptr};
    indexDrawVertices(device, vertices, pass, drawRuns(device, device->vertexCount / 3));
    return deduplicate;
}

void identityIndex(ZuDevice* device, ZuDrawVertices* vertices) {
    const ZuVertexPass pass{false, nullptr, nullptr};
    indexDrawVertices(device, vertices, pass, drawRuns(device, device->vertexCount / 3));
}

bool beginDispatch(ZuDevice* device, const ZuDrawVertices* vertices, ZuMadeVertices* made, ZuTriangleQueue* queue,
                   ZuDispatch* d) {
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
    const size_t vertexCount = size_t(device->vertexCount / 3) * 3;
    made->used.room(vertexCount);
    made->made.room(vertexCount);
    d->queue = queue;
    // The triangles are queued for the device's threads, or filled at once on one thread, the textured ones
    // with the paths chosen once for the draw.
    if (!queue) d->plan = texturedDrawPlan(device);
    d->draws = hasNormal || (format & ZuFormatDiffuse) != 0;
    d->texturedFill = hasNormal && textured;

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
    maker.groups = makesVertexGroups(maker);
    return true;
}

uint32_t dispatchTriangles(const ZuDispatch& d, uint32_t part, uint32_t first, uint32_t end) {
    ZuDevice* const device = d.device;
    ZuTriangleQueue* const queue = d.queue;
    if (queue) clearTrianglePart(queue, part);
    if (!d.draws) return 0;
    const ZuTriangleSink sink = queue ? ZuTriangleSink{queue, part, &queue->parts[part].stats}
                                      : ZuTriangleSink{nullptr, 0, &device->drawStats, &d.plan};
    const std::vector<bool>& visibleSet = device->triangleVisible;
    const ZuDrawVertices& vertices = *d.vertices;
    const uint32_t* const ids = vertices.ids.get();
    const ZuMemoKey* const keys = vertices.keys.get();
    const ZuVertexMaker maker = d.maker;
    const bool textured = d.texturedFill;
    uint8_t* const used = d.made->used.get();
    ZuReadyVertex* const made = d.made->made.get();
    uint32_t visible = 0;
    for (uint32_t r = first; r < end; ++r) {
        const ZuIndexRun& run = vertices.runs[r];
        if (run.end == run.begin) continue;  // a draw of no whole triangle: its tables may have no storage
        // A triangle beyond the set (possible only for pre-transformed formats) has no verdict: not visible.
        const size_t begin = run.begin / 3, last = std::min(run.end / 3, visibleSet.size());
        if (!d.keep) {
            // lightVertex reads the device at each call, so its colours are not kept.
            for (size_t i = begin; i < last; ++i) {
                if (!visibleSet[i]) continue;
                ++visible;
                const uint32_t* corner = ids + i * 3;
                ZuReadyVertex unkept[3];
                for (int k = 0; k < 3; ++k) makeVertexApart(maker, unkept[k], keys[corner[k]]);
                drawTriangle(device, sink, textured, maker.packed, &unkept[0], &unkept[1], &unkept[2]);
            }
            continue;
        }
        // The ids the visible triangles use are marked in one loop and made in a second, in id order, so no
        // branch of the making waits on whether a corner is new; what a vertex is made of depends on its key
        // alone, so the order changes nothing.
        std::memset(used + run.begin, 0, run.distinct);
        for (size_t i = begin; i < last; ++i) {
            if (!visibleSet[i]) continue;
            ++visible;
            const uint32_t* corner = ids + i * 3;
            used[corner[0]] = 1;
            used[corner[1]] = 1;
            used[corner[2]] = 1;
        }
        if (maker.groups) {
            // Four used ids at a time; the last group is filled up with its last id again.
            uint32_t group[4];
            int grouped = 0;
            for (size_t id = run.begin; id < run.begin + run.distinct; ++id) {
                if (!used[id]) continue;
                group[grouped++] = uint32_t(id);
                if (grouped == 4) {
                    makeVertexGroup(maker, keys, group, made);
                    grouped = 0;
                }
            }
            if (grouped > 0) {
                for (int k = grouped; k < 4; ++k) group[k] = group[grouped - 1];
                makeVertexGroup(maker, keys, group, made);
            }
        } else {
            for (size_t id = run.begin; id < run.begin + run.distinct; ++id) {
                if (used[id]) makeVertex(maker, made[id], keys[id]);
            }
        }
        for (size_t i = begin; i < last; ++i) {
            if (!visibleSet[i]) continue;
            const uint32_t* corner = ids + i * 3;
            drawTriangle(device, sink, textured, maker.packed, &made[corner[0]], &made[corner[1]], &made[corner[2]]);
        }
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
    ZuTriangleQueue* const queue = beginTriangleQueue(device, &tables.nextQueue()) ? &tables.nextQueue() : nullptr;
    ZuDispatch d;
    if (!beginDispatch(device, vertices ? vertices : &tables.vertices, &tables.made, queue, &d)) return true;
    if (!vertices) {
        identityIndex(device, &tables.vertices);
        vertices = &tables.vertices;
    }
    // A run a part, on the device's threads; all in one part, on this thread, for lightVertex at each corner
    // or an index of more runs than the queue has parts.
    const uint32_t runs = vertices->runCount;
    const bool apart = d.keep && runs > 1 && queue && runs <= queue->partCount;
    std::atomic<uint32_t> visible{0};
    if (apart) {
        auto one = [&](uint32_t run) {
            visible.fetch_add(dispatchTriangles(d, run, run, run + 1), std::memory_order_relaxed);
        };
        device->work->workers.run(runs, one);
    } else {
        visible.store(dispatchTriangles(d, 0, 0, runs));
    }
    endDispatch(d, apart ? runs : 1, visible.load() > 0);
    return true;
}

}  // namespace zu
