// Vertex processing and triangle dispatch: transform, light, clip, divide, round to pixels, rasterize.
#include <cstddef>
#include <cstring>

#include "pipeline/draw_state.h"
#include "pipeline/vertex_packed.h"
#include "raster/textured_plan.h"

namespace zu {

namespace {

struct ZuTriangleScratch {
    ZuVector3 position[3];
    ZuVector3 normal[3];
    float u[3];
    float v[3];
    uint32_t diffuse[3];
};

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

// A vertex after the transform, ready for the dispatch: its outcode, and its screen vertex when the
// outcode is 0 (no clip plane cuts it), which is then the only case that reads it.
struct ZuReadyVertex {
    ZuClipVertex clip;
    uint32_t outcode;
    ZuScreenVertex screen;
};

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

// What a draw makes each vertex with: a record of values, so that the draw's one-thread loops keep them in
// registers while the threaded path takes a copy of its own.
struct ZuVertexMaker {
    ZuDevice* device;
    ZuMatrix normalMatrix;  // the transpose of the inverse world matrix's upper 3 × 3 block
    float nearPlane[4];
    const ZuLightingSetup* lighting;  // null: lightVertex at each vertex
    bool hasNormal;
    bool textured;
    bool packed;

    // Makes r from its components.
    void make(ZuReadyVertex& r, const ZuVector3& position, const ZuVector3& vertexNormal, uint32_t diffuse, float u,
              float v) const {
        transformVertex(device->combined, nearPlane, position, &r.clip);
        if (!hasNormal) {
            // Colour only: the stored colours, no lighting, the Gouraud rasterizer whatever the states say.
            r.clip.color = diffuse;
        } else {
            const float* n = normalMatrix.m;
            const ZuVector3& a = vertexNormal;
            ZuVector3 normal{a.x * n[0] + a.y * n[1] + a.z * n[2], a.x * n[4] + a.y * n[5] + a.z * n[6],
                             a.x * n[8] + a.y * n[9] + a.z * n[10]};
            if (textured) ZuVector3Normalize(&normal, &normal);
            r.clip.color = lighting ? lightPrepared(lighting, normal.x, normal.y, normal.z)
                                    : lightVertex(device, normal.x, normal.y, normal.z);
        }
        r.clip.u = u;
        r.clip.v = v;
        makeReady(&r, packed);
    }

    void make(ZuReadyVertex& r, const ZuMemoKey& key) const {
        ZuVector3 vertexNormal;
        std::memcpy(&vertexNormal, key.color, sizeof vertexNormal);
        make(r, key.position, vertexNormal, key.color[0], key.u, key.v);
    }
};

// The component offsets vertex processing reads at, found by the walk on the first vertex, and which of them
// the format has.
struct ZuVertexLayout {
    bool hasNormal, hasDiffuse, readsTexture;
    bool packed;  // position, normal and texture pair lie at 0, 12 and 24: the vertex's first 32 bytes are its key
    size_t position, color, texture;
};

ZuVertexLayout vertexLayout(ZuDevice* device) {
    const uint32_t format = device->vertexFormat;
    ZuVertexLayout l;
    l.hasNormal = (format & ZuFormatNormal) != 0;
    l.hasDiffuse = (format & ZuFormatDiffuse) != 0;
    l.readsTexture = (format & ZuFormatTex1) != 0 && (l.hasNormal || l.hasDiffuse);
    uint32_t lastBit;
    ZuDeviceWalkBegin(device, &lastBit);
    const uint8_t* const stream = device->streamData;
    l.position = size_t(ZuDeviceWalkComponent(device, &lastBit, ZuFormatPosition) - stream);
    l.color = size_t(ZuDeviceWalkComponent(device, &lastBit, l.hasNormal ? ZuFormatNormal : ZuFormatDiffuse) - stream);
    l.texture = size_t(ZuDeviceWalkComponent(device, &lastBit, ZuFormatTex1) - stream);
    ZuDeviceWalkBegin(device, &lastBit);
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

}  // namespace

namespace {

// A direct-mapped table on the position from key to id + 1 (0: empty); a collision replaces the entry, and
// the vertex it held gets a new id when it comes again.
constexpr int kIndexBits = 12;

// Indexes vertices [begin, end) of the stream: their keys, each new one appended to keys, and their ids
// (positions in keys) written to ids[begin, end).
void indexVertices(const ZuVertexLayout& layout, const uint8_t* stream, size_t stride, size_t begin, size_t end,
                   uint32_t* table, std::vector<ZuMemoKey>* keys, uint32_t* ids) {
    std::memset(table, 0, sizeof(uint32_t) << kIndexBits);
    const uint8_t* vertex = stream + begin * stride;
    if (layout.packed) {
        // The vertex's first 32 bytes are its key: hashed and compared where they lie in the stream, and
        // copied only when new.
        for (size_t i = begin; i < end; ++i, vertex += stride) {
            uint32_t& slot = table[ZuVertexHash(vertex) >> (32 - kIndexBits)];
            if (slot == 0 || std::memcmp(&(*keys)[slot - 1], vertex, sizeof(ZuMemoKey)) != 0) {
                keys->push_back(memoKey(layout, vertex));
                slot = uint32_t(keys->size());
            }
            ids[i] = slot - 1;
        }
        return;
    }
    for (size_t i = begin; i < end; ++i, vertex += stride) {
        const ZuMemoKey key = memoKey(layout, vertex);
        uint32_t& slot = table[ZuVertexHash(&key.position) >> (32 - kIndexBits)];
        // Bytes, not values: equal bytes make the same results, and NaN or −0 keys stay apart.
        if (slot == 0 || std::memcmp(&(*keys)[slot - 1], &key, sizeof key) != 0) {
            keys->push_back(key);
            slot = uint32_t(keys->size());
        }
        ids[i] = slot - 1;
    }
}

// One run of a draw's vertices indexed on its own thread.
struct ZuIndexRun {
    std::vector<uint32_t> table;
    std::vector<ZuMemoKey> keys;
    size_t begin, end, first;  // its vertices, and where its keys start in the draw's
};

}  // namespace

bool indexDrawVertices(ZuDevice* device, ZuDrawVertices* vertices) {
    const uint32_t format = device->vertexFormat;
    const uint32_t triangleCount = device->vertexCount / 3;
    if (!(format & ZuFormatPosition) || triangleCount < ZuIndexMinTriangles || ZuPlainPathsForced()) return false;
    const ZuVertexLayout layout = vertexLayout(device);
    const size_t vertexCount = size_t(triangleCount) * 3;
    vertices->ids.resize(vertexCount);
    vertices->keys.clear();
    const uint8_t* const stream = device->streamData;
    const size_t stride = device->vertexStride;
    const uint32_t threads = device->work->workers.count();
    if (threads <= 1) {
        static thread_local std::vector<uint32_t> table;
        table.resize(size_t(1) << kIndexBits);
        indexVertices(layout, stream, stride, 0, vertexCount, table.data(), &vertices->keys, vertices->ids.data());
        return true;
    }
    // On several threads each run of vertices is indexed on its own, then its keys are appended in run order
    // and its ids moved past the keys before them. A vertex repeated across runs gets an id in each, which
    // make the same results.
    static thread_local std::vector<ZuIndexRun> kept;
    const uint32_t runCount = threads * 4;
    if (kept.size() < runCount) kept.resize(runCount);
    ZuIndexRun* const runs = kept.data();  // this thread's: the others reach it through the pointer
    uint32_t* const ids = vertices->ids.data();
    auto indexRun = [&](uint32_t r) {
        ZuIndexRun& run = runs[r];
        run.begin = vertexCount * r / runCount;
        run.end = vertexCount * (r + 1) / runCount;
        run.table.resize(size_t(1) << kIndexBits);
        run.keys.clear();
        indexVertices(layout, stream, stride, run.begin, run.end, run.table.data(), &run.keys, ids);
    };
    device->work->workers.run(runCount, indexRun);
    size_t total = 0;
    for (uint32_t r = 0; r < runCount; ++r) {
        runs[r].first = total;
        total += runs[r].keys.size();
    }
    vertices->keys.resize(total);
    ZuMemoKey* const keys = vertices->keys.data();
    auto placeRun = [&](uint32_t r) {
        const ZuIndexRun& run = runs[r];
        std::memcpy(keys + run.first, run.keys.data(), run.keys.size() * sizeof(ZuMemoKey));
        const uint32_t first = uint32_t(run.first);
        for (size_t i = run.begin; i < run.end; ++i) ids[i] += first;
    };
    device->work->workers.run(runCount, placeRun);
    return true;
}

bool processVertices(ZuDevice* device) { return processVertices(device, nullptr); }

namespace {

// An indexed draw on the device's threads: the threads make runs of the distinct vertices, then dispatch runs
// of the triangles, each run into its own part of the queue, and fill the bands. The runs are consecutive, so
// the parts keep the draw order. Its own function, so that what the one-thread loops hold stays theirs.
void drawIndexedOnThreads(ZuDevice* device, ZuTriangleQueue* queue, const ZuVertexMaker maker,
                          const ZuDrawVertices* vertices, ZuReadyVertex* made, const uint8_t* used, bool textured) {
    const size_t distinct = vertices->keys.size();
    const uint32_t* const ids = vertices->ids.data();
    const ZuMemoKey* const keys = vertices->keys.data();
    const uint32_t triangleCount = device->vertexCount / 3;
    const size_t visibleCount = device->triangleVisible.size();
    const uint32_t runs = queue->partCount;
    auto makeRun = [&](uint32_t run) {
        const size_t end = distinct * (run + 1) / runs;
        for (size_t id = distinct * run / runs; id < end; ++id) {
            if (used[id]) maker.make(made[id], keys[id]);
        }
    };
    device->work->workers.run(runs, makeRun);
    auto dispatchRun = [&](uint32_t run) {
        clearTrianglePart(queue, run);
        const ZuTriangleSink part{queue, run, &queue->parts[run].stats};
        const uint32_t end = uint32_t(uint64_t(triangleCount) * (run + 1) / runs);
        for (uint32_t i = uint32_t(uint64_t(triangleCount) * run / runs); i < end; ++i) {
            if (i >= visibleCount || !device->triangleVisible[i]) continue;
            const uint32_t* corner = ids + size_t(i) * 3;
            drawTriangle(device, part, textured, maker.packed, &made[corner[0]], &made[corner[1]], &made[corner[2]]);
        }
    };
    queue->partsUsed = runs;
    device->work->workers.run(runs, dispatchRun);
    for (uint32_t run = 0; run < runs; ++run) {
        const ZuDrawStats& counted = queue->parts[run].stats;
        device->drawStats.clipped += counted.clipped;
        device->drawStats.textured += counted.textured;
        device->drawStats.gouraud += counted.gouraud;
    }
    drawQueuedTriangles(device, queue);
}

}  // namespace

bool processVertices(ZuDevice* device, const ZuDrawVertices* vertices) {
    uint32_t lastBit;
    ZuDeviceWalkBegin(device, &lastBit);
    uint32_t fillMode = 0;
    ZuDeviceGetRenderState(device, ZuRsFillMode, &fillMode);
    const uint32_t format = device->vertexFormat;
    if (fillMode != ZuFillSolid || !(format & ZuFormatPosition)) return true;

    const bool hasNormal = (format & ZuFormatNormal) != 0;
    const bool hasDiffuse = (format & ZuFormatDiffuse) != 0;
    const bool hasTexture = (format & ZuFormatTex1) != 0;
    const bool textured = (device->stateBits & ZuStateTexturedDepthBit) != 0;
    static thread_local ZuTriangleQueue queued;
    ZuTriangleQueue* const queue = beginTriangleQueue(device, &queued) ? &queued : nullptr;
    // The triangles dispatched on this thread go to the first part, or are filled at once on one thread,
    // the textured ones with the paths chosen once for the draw.
    ZuTexturedPlan texturedPlan;
    if (!queue) texturedPlan = texturedDrawPlan(device);
    const ZuTriangleSink sink{queue, 0, &device->drawStats, queue ? nullptr : &texturedPlan};

    // The outcodes and divisions of the draw's vertices in packed lanes, or the plain forms they equal.
    ZuVertexMaker maker;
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

    // The lighting terms that do not depend on the normal are made at the draw's first lit vertex, where
    // lightVertex would first refresh the material sources; until then, and when they cannot be made, the
    // maker lights each vertex with lightVertex.
    ZuLightingSetup lighting;
    enum { notPrepared, prepared, perVertex } lightingState = notPrepared;
    auto prepare = [&] {
        lightingState = prepareLighting(device, &lighting) ? prepared : perVertex;
        maker.lighting = lightingState == prepared ? &lighting : nullptr;
    };

    const uint32_t triangleCount = device->vertexCount / 3;
    const size_t visibleCount = device->triangleVisible.size();
    // Every vertex has its components at the same offsets: the walk finds them once, on the first vertex,
    // and the loop reads them from each vertex's start; the cursors end where the walk would leave them.
    const uint32_t colorFlag = hasNormal ? ZuFormatNormal : ZuFormatDiffuse;
    const bool readsTexture = hasTexture && (hasNormal || hasDiffuse);
    const uint8_t* const stream = device->streamData;
    size_t positionOffset = 0, colorOffset = 0, textureOffset = 0;
    if (triangleCount > 0) {
        positionOffset = size_t(ZuDeviceWalkComponent(device, &lastBit, ZuFormatPosition) - stream);
        colorOffset = size_t(ZuDeviceWalkComponent(device, &lastBit, colorFlag) - stream);
        textureOffset = size_t(ZuDeviceWalkComponent(device, &lastBit, ZuFormatTex1) - stream);
        ZuDeviceWalkBegin(device, &lastBit);
    }
    const size_t stride = device->vertexStride;
    const bool texturedFill = hasNormal && textured;

    if (vertices && (hasNormal || hasDiffuse)) {
        // Each distinct vertex a visible triangle uses is made once, and the triangles read it in place. The
        // vertices are marked in one pass and made in a second, in id order, so no branch waits on whether a
        // corner is new; what a vertex is made of depends on its key alone, so the order changes nothing.
        const size_t distinct = vertices->keys.size();
        static thread_local std::vector<ZuReadyVertex> madeTable;
        static thread_local std::vector<uint8_t> usedTable;
        if (madeTable.size() < distinct) madeTable.resize(distinct);
        usedTable.assign(distinct, 0);
        ZuReadyVertex* const made = madeTable.data();
        uint8_t* const used = usedTable.data();
        const uint32_t* ids = vertices->ids.data();
        const ZuMemoKey* keys = vertices->keys.data();
        auto visible = [&](uint32_t i) { return i < visibleCount && device->triangleVisible[i]; };
        bool anyVisible = false;
        for (uint32_t i = 0; i < triangleCount; ++i) {
            if (!visible(i)) continue;
            anyVisible = true;
            const uint32_t* corner = ids + size_t(i) * 3;
            const uint32_t a = corner[0], b = corner[1], c = corner[2];
            used[a] = 1;
            used[b] = 1;
            used[c] = 1;
        }
        // The lighting is prepared where the first lit vertex would have prepared it: only for a draw that
        // makes one.
        if (anyVisible && hasNormal) prepare();
        device->nextVertex = device->vertexCursor = device->streamData + size_t(triangleCount) * 3 * stride;
        if (queue && lightingState != perVertex) {
            drawIndexedOnThreads(device, queue, maker, vertices, made, used, texturedFill);
            return true;
        }
        if (lightingState != perVertex) {
            for (size_t id = 0; id < distinct; ++id) {
                if (used[id]) maker.make(made[id], keys[id]);
            }
        }
        for (uint32_t i = 0; i < triangleCount; ++i) {
            if (!visible(i)) continue;
            const uint32_t* corner = ids + size_t(i) * 3;
            if (lightingState == perVertex) {
                // lightVertex reads the device at each call, so its colours are not kept.
                ZuReadyVertex unkept[3];
                for (int k = 0; k < 3; ++k) maker.make(unkept[k], keys[corner[k]]);
                drawTriangle(device, sink, texturedFill, maker.packed, &unkept[0], &unkept[1], &unkept[2]);
                continue;
            }
            drawTriangle(device, sink, texturedFill, maker.packed, &made[corner[0]], &made[corner[1]],
                         &made[corner[2]]);
        }
        if (queue) drawQueuedTriangles(device, queue);
        return true;
    }

    ZuTriangleScratch t{};
    for (uint32_t i = 0; i < triangleCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            const uint8_t* vertex = stream + (size_t(i) * 3 + size_t(k)) * stride;
            std::memcpy(&t.position[k], vertex + positionOffset, sizeof t.position[k]);
            t.u[k] = 0.0f;
            t.v[k] = 0.0f;
            if (hasNormal) {
                std::memcpy(&t.normal[k], vertex + colorOffset, sizeof t.normal[k]);
            } else if (hasDiffuse) {
                std::memcpy(&t.diffuse[k], vertex + colorOffset, sizeof t.diffuse[k]);
            }
            if (readsTexture) {
                float uv[2];
                std::memcpy(uv, vertex + textureOffset, sizeof uv);
                t.u[k] = uv[0];
                t.v[k] = uv[1];
            }
        }
        if (!hasNormal && !hasDiffuse) continue;
        // A triangle beyond the set (possible only for pre-transformed formats) has no verdict: not visible.
        if (i >= visibleCount || !device->triangleVisible[i]) continue;

        // Each corner is made from its own components: the plain form, which the index's vertices equal.
        ZuReadyVertex ready[3];
        for (int k = 0; k < 3; ++k) {
            if (hasNormal && lightingState == notPrepared) prepare();
            maker.make(ready[k], t.position[k], t.normal[k], t.diffuse[k], t.u[k], t.v[k]);
        }
        drawTriangle(device, sink, texturedFill, maker.packed, &ready[0], &ready[1], &ready[2]);
    }
    device->nextVertex = device->vertexCursor = device->streamData + size_t(triangleCount) * 3 * stride;
    if (queue) drawQueuedTriangles(device, queue);
    return true;
}

}  // namespace zu
