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

    const uint32_t triangleCount = device->vertexCount / 3;
    const size_t visibleCount = device->triangleVisible.size();
    ZuTriangleScratch t;
    for (uint32_t i = 0; i < triangleCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            std::memcpy(&t.position[k], ZuDeviceWalkComponent(device, &lastBit, ZuFormatPosition),
                        sizeof t.position[k]);
            t.u[k] = 0.0f;
            t.v[k] = 0.0f;
            if (hasNormal) {
                std::memcpy(&t.normal[k], ZuDeviceWalkComponent(device, &lastBit, ZuFormatNormal),
                            sizeof t.normal[k]);
            } else if (hasDiffuse) {
                std::memcpy(&t.diffuse[k], ZuDeviceWalkComponent(device, &lastBit, ZuFormatDiffuse),
                            sizeof t.diffuse[k]);
            }
            if (hasTexture && (hasNormal || hasDiffuse)) {
                float uv[2];
                std::memcpy(uv, ZuDeviceWalkComponent(device, &lastBit, ZuFormatTex1), sizeof uv);
                t.u[k] = uv[0];
                t.v[k] = uv[1];
            }
            ZuDeviceWalkNextVertex(device, &lastBit);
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
            v[k].color = lightVertex(device, normal.x, normal.y, normal.z);
            v[k].u = t.u[k];
            v[k].v = t.v[k];
        }
        drawTriangle(device, textured, v);
    }
    return true;
}
