// The vertex stages in packed lanes: clipOutcodePacked equals clipOutcodePlain and projectClipVertexPacked
// equals projectClipVertexPlain (clip.cpp), channelBytesPacked equals channelBytesPlain (lighting.cpp), each
// for every input, byte for byte. Where the build has no packed lanes each is its plain form. Inline: each is
// called once or twice per vertex, where a call costs a good part of the work.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pipeline/draw_state.h"

namespace zu {

inline uint32_t clipOutcodePacked(const ZuClipVertex* v) {
#if defined(__SSE2__)
    // The four guard-band distances in one packed addition. g·w − x is g·w + (−x) in IEEE arithmetic, so
    // each lane rounds as the plane distance does. A lane below zero sets its bit as the scalar comparison
    // would, and with every input finite no lane is a NaN (an infinite g·w plus a finite x is infinite).
    const float x = v->x, y = v->y, z = v->z, w = v->w, nearDistance = v->nearDistance;
    const __m128 position = _mm_setr_ps(x, y, z, w);
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), position);
    const bool finite = _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(INFINITY))) == 0xF &&
                        std::isfinite(nearDistance);
    if (!finite) return ZuClipNonFinite;
    const __m128 band = _mm_add_ps(_mm_set1_ps(ZuGuardBand * w), _mm_setr_ps(-x, x, -y, y));
    const uint32_t bandBits = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(band, _mm_setzero_ps())));
    return uint32_t(nearDistance < 0.0f) | uint32_t(w - ZuClipMinW < 0.0f) << 1 | bandBits << 2;
#else
    return clipOutcodePlain(v);
#endif
}

inline void projectClipVertexPacked(const ZuClipVertex* v, ZuScreenVertex* s) {
#if defined(__SSE2__)
    // The six divisions by w in two packed divisions: each lane is rounded as the scalar division is.
    const __m128 w = _mm_set1_ps(v->w);
    alignas(16) float q[8];
    _mm_store_ps(q, _mm_div_ps(_mm_setr_ps(v->x, v->y, v->z, 1.0f), w));
    _mm_store_ps(q + 4, _mm_div_ps(_mm_setr_ps(v->u, v->v, 0.0f, 0.0f), w));
    s->x = roundToPixel(q[0]);
    s->y = roundToPixel(q[1]);
    s->z = q[2];
    s->color = v->color;
    s->oneOverW = q[3];
    s->uOverW = q[4];
    s->vOverW = q[5];
#else
    projectClipVertexPlain(v, s);
#endif
}

inline uint32_t channelBytesPacked(const ZuColorValue& c) {
#if defined(__SSE2__)
    // The three products and quotients in packed lanes, each rounded as the scalar operation is. maxps(q, 0)
    // takes 0 for a NaN or a q not above 0, minps(·, 255) takes 255 from 255 up, and in between the
    // truncation is channelByte's: every lane gives channelByte's byte.
    const __m128 q = _mm_div_ps(_mm_mul_ps(_mm_setr_ps(c.r, c.g, c.b, 0.0f), _mm_set1_ps(255.0f)), _mm_set1_ps(c.a));
    const __m128i bytes = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
    alignas(16) uint32_t b[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), bytes);
    return b[0] | b[1] << 8 | b[2] << 16;
#else
    return channelBytesPlain(c);
#endif
}

// The form a draw chose, packed or plain.
inline uint32_t clipOutcode(bool packed, const ZuClipVertex* v) {
    return packed ? clipOutcodePacked(v) : clipOutcodePlain(v);
}

inline void projectClipVertex(bool packed, const ZuClipVertex* v, ZuScreenVertex* s) {
    if (packed) {
        projectClipVertexPacked(v, s);
    } else {
        projectClipVertexPlain(v, s);
    }
}

}  // namespace zu

using namespace zu;
