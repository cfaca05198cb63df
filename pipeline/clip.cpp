// Clipping before the divide: the near plane, the positive-w plane and the guard band, in homogeneous
// coordinates, so that no vertex at or behind the eye is divided and no coordinate overflows the rasterizers.
#include <cmath>

#include "pipeline/draw_state.h"

namespace zu {

namespace {

constexpr int kPlaneCount = 6;

// Signed distance to clip plane `plane`; a vertex is inside when it is not negative.
inline float planeDistance(const ZuClipVertex& v, int plane) {
    switch (plane) {
        case 0: return v.nearDistance;
        case 1: return v.w - ZuClipMinW;
        case 2: return ZuGuardBand * v.w - v.x;
        case 3: return ZuGuardBand * v.w + v.x;
        case 4: return ZuGuardBand * v.w - v.y;
        default: return ZuGuardBand * v.w + v.y;
    }
}

inline float lerp(float from, float to, float t) { return from + t * (to - from); }

inline uint32_t channelFromFloat(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 255.0f) return 255;
    return uint32_t(c + 0.5f);
}

// The point where the edge from `in` (inside) to `out` (outside) meets the plane.
ZuClipVertex intersect(const ZuClipVertex& in, const ZuClipVertex& out, float dIn, float dOut) {
    const float t = dIn / (dIn - dOut);
    ZuClipVertex v;
    v.x = lerp(in.x, out.x, t);
    v.y = lerp(in.y, out.y, t);
    v.z = lerp(in.z, out.z, t);
    v.w = lerp(in.w, out.w, t);
    v.nearDistance = lerp(in.nearDistance, out.nearDistance, t);
    v.u = lerp(in.u, out.u, t);
    v.v = lerp(in.v, out.v, t);
    v.red = lerp(in.red, out.red, t);
    v.green = lerp(in.green, out.green, t);
    v.blue = lerp(in.blue, out.blue, t);
    v.color = channelFromFloat(v.red) | channelFromFloat(v.green) << 8 | channelFromFloat(v.blue) << 16;
    return v;
}

// Sutherland–Hodgman against one plane: the part of polygon `in` on the inside, into `out`.
int clipPolygon(const ZuClipVertex* in, int count, int plane, ZuClipVertex* out) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const ZuClipVertex& current = in[i];
        const ZuClipVertex& next = in[(i + 1) % count];
        const float dCurrent = planeDistance(current, plane);
        const float dNext = planeDistance(next, plane);
        // A convex polygon gains at most one vertex per plane; the bound only matters for slivers that
        // rounding has made slightly concave.
        if (dCurrent >= 0.0f) {
            if (kept < ZuClipMaxVertices) out[kept++] = current;
            if (dNext < 0.0f && kept < ZuClipMaxVertices) out[kept++] = intersect(current, next, dCurrent, dNext);
        } else if (dNext >= 0.0f && kept < ZuClipMaxVertices) {
            out[kept++] = intersect(next, current, dNext, dCurrent);
        }
    }
    return kept;
}

}  // namespace

uint32_t clipOutcodePlain(const ZuClipVertex* v) {
    if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z) || !std::isfinite(v->w) ||
        !std::isfinite(v->nearDistance)) {
        return ZuClipNonFinite;
    }
    uint32_t code = 0;
    for (int plane = 0; plane < kPlaneCount; ++plane) {
        if (planeDistance(*v, plane) < 0.0f) code |= 1u << plane;
    }
    return code;
}

int clipTriangle(const ZuClipVertex* a, const ZuClipVertex* b, const ZuClipVertex* c, ZuClipVertex* out) {
    ZuClipVertex buffers[2][ZuClipMaxVertices];
    ZuClipVertex* polygon = buffers[0];
    polygon[0] = *a;
    polygon[1] = *b;
    polygon[2] = *c;
    for (int i = 0; i < 3; ++i) {
        polygon[i].red = float(polygon[i].color & 0xFF);
        polygon[i].green = float((polygon[i].color >> 8) & 0xFF);
        polygon[i].blue = float((polygon[i].color >> 16) & 0xFF);
    }
    int count = 3;
    for (int plane = 0; plane < kPlaneCount && count > 0; ++plane) {
        ZuClipVertex* next = polygon == buffers[0] ? buffers[1] : buffers[0];
        count = clipPolygon(polygon, count, plane, next);
        polygon = next;
    }
    for (int i = 0; i < count; ++i) out[i] = polygon[i];
    return count;
}

void projectClipVertexPlain(const ZuClipVertex* v, ZuScreenVertex* s) {
    s->x = roundToPixel(v->x / v->w);
    s->y = roundToPixel(v->y / v->w);
    s->z = v->z / v->w;
    s->color = v->color;
    s->oneOverW = 1.0f / v->w;
    s->uOverW = v->u / v->w;
    s->vOverW = v->v / v->w;
}

}  // namespace zu
