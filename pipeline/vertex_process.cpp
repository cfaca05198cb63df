// Vertex processing and triangle dispatch: transform, light, clip, divide, round to pixels, rasterize.
#include <cstring>

#include "pipeline/draw_state.h"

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
// vertex divided later lands on exactly the same screen point.
ZuClipVertex transformVertex(const ZuMatrix& combined, const float* nearPlane, const ZuVector3& p) {
    const float* m = combined.m;
    ZuClipVertex v{};
    v.w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    v.x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    v.y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    v.z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    v.nearDistance = p.x * nearPlane[0] + p.y * nearPlane[1] + p.z * nearPlane[2] + nearPlane[3];
    return v;
}

void fillTriangle(ZuDevice* device, bool textured, const ZuScreenVertex* a, const ZuScreenVertex* b,
                  const ZuScreenVertex* c) {
    if (textured) {
        fillTexturedTriangle(device, a, b, c);
    } else {
        fillGouraudTriangle(device, a, b, c);
    }
}

// Rasterizes a triangle given before the divide. One wholly inside every clip plane goes straight through;
// otherwise what remains after clipping is drawn as a fan.
void drawTriangle(ZuDevice* device, bool textured, const ZuClipVertex* v) {
    const uint32_t c0 = clipOutcode(&v[0]), c1 = clipOutcode(&v[1]), c2 = clipOutcode(&v[2]);
    if (((c0 | c1 | c2) & ZuClipNonFinite) || (c0 & c1 & c2)) return;
    if ((c0 | c1 | c2) == 0) {
        const ZuScreenVertex s0 = projectClipVertex(&v[0]);
        const ZuScreenVertex s1 = projectClipVertex(&v[1]);
        const ZuScreenVertex s2 = projectClipVertex(&v[2]);
        fillTriangle(device, textured, &s0, &s1, &s2);
        return;
    }
    ZuClipVertex polygon[ZuClipMaxVertices];
    const int count = clipTriangle(&v[0], &v[1], &v[2], polygon);
    if (count < 3) return;
    ZuScreenVertex s[ZuClipMaxVertices];
    for (int i = 0; i < count; ++i) s[i] = projectClipVertex(&polygon[i]);
    for (int i = 1; i + 1 < count; ++i) fillTriangle(device, textured, &s[0], &s[i], &s[i + 1]);
}

}  // namespace

bool processVertices(ZuDevice* device) {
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

    // Normals turn with the positions: the transpose of the inverse world matrix's upper 3 × 3 block.
    // It is the same for every triangle of the draw, so it is made once.
    ZuMatrix normalMatrix;
    if (hasNormal) {
        ZuMatrix inverse;
        ZuMatrixInverse(&inverse, &device->world);
        ZuMatrixCopyUnitW(&normalMatrix, &inverse);
    }
    float nearPlane[4];
    objectNearPlane(device, nearPlane);

    // The lighting terms that do not depend on the normal are made at the draw's first lit vertex, where
    // lightVertex would first refresh the material sources.
    ZuLightingSetup lighting;
    enum { notPrepared, prepared, perVertex } lightingState = notPrepared;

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

    ZuTriangleScratch t;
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

        ZuClipVertex v[3];
        for (int k = 0; k < 3; ++k) v[k] = transformVertex(device->combined, nearPlane, t.position[k]);

        if (!hasNormal) {
            // Colour only: the stored colours, no lighting, the Gouraud rasterizer whatever the states say.
            for (int k = 0; k < 3; ++k) {
                v[k].color = t.diffuse[k];
                v[k].u = t.u[k];
                v[k].v = t.v[k];
            }
            drawTriangle(device, false, v);
            continue;
        }

        const float* n = normalMatrix.m;
        for (int k = 0; k < 3; ++k) {
            const ZuVector3& a = t.normal[k];
            ZuVector3 normal{a.x * n[0] + a.y * n[1] + a.z * n[2], a.x * n[4] + a.y * n[5] + a.z * n[6],
                             a.x * n[8] + a.y * n[9] + a.z * n[10]};
            if (textured) ZuVector3Normalize(&normal, &normal);
            if (lightingState == notPrepared) {
                lightingState = prepareLighting(device, &lighting) ? prepared : perVertex;
            }
            v[k].color = lightingState == prepared ? lightPrepared(&lighting, normal.x, normal.y, normal.z)
                                                   : lightVertex(device, normal.x, normal.y, normal.z);
            v[k].u = t.u[k];
            v[k].v = t.v[k];
        }
        drawTriangle(device, textured, v);
    }
    device->nextVertex = device->vertexCursor = device->streamData + size_t(triangleCount) * 3 * stride;
    return true;
}
