// Vertex making in packed lanes: four vertices at a time, each field equal to makeVertex's, bit for bit.
#include <cmath>

#include "pipeline/draw_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zu {

#if defined(__SSE2__)

namespace {

inline __m128 splat(float v) { return _mm_set1_ps(v); }

// a·m0 + b·m1 + c·m2, summed left to right as the scalar forms sum it.
inline __m128 turn(__m128 a, __m128 b, __m128 c, float m0, float m1, float m2) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, splat(m0)), _mm_mul_ps(b, splat(m1))), _mm_mul_ps(c, splat(m2)));
}

// clampToOne in lanes: minps(1, v) takes 1 where 1 < v and v otherwise, NaN included, as v > 1 ? 1 : v does.
inline __m128 clampToOne(__m128 v) { return _mm_min_ps(_mm_set1_ps(1.0f), v); }

// The lanes where mask is set take bit, the others 0.
inline __m128i bitWhere(__m128 mask, uint32_t bit) {
    return _mm_and_si128(_mm_castps_si128(mask), _mm_set1_epi32(int32_t(bit)));
}

// roundToPixel of four values whose magnitude lies well within the 32-bit range (a vertex inside the guard
// band): trunc(double(v) + 0.5), each sum exact in double as the scalar one is.
inline __m128i roundToPixels(__m128 v) {
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(v), half));
    const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), half));
    return _mm_unpacklo_epi64(low, high);
}

}  // namespace

bool makesVertexGroups(const ZuVertexMaker& maker) {
    return maker.packed && maker.hasNormal && maker.lighting && !(maker.lighting->lighting && maker.lighting->specular);
}

void makeVertexGroup(const ZuVertexMaker& maker, const ZuMemoKey* keys, const uint32_t* ids, ZuReadyVertex* made) {
    // Each key is eight floats (x, y, z, the normal's three, u, v): two transposes give each one lanes of
    // its own. The normal's bits go through float lanes unchanged until the arithmetic reads them.
    static_assert(sizeof(ZuMemoKey) == 32, "a key is eight 4-byte fields");
    auto key = [&](int k) { return reinterpret_cast<const float*>(keys + ids[k]); };
    __m128 x = _mm_loadu_ps(key(0)), y = _mm_loadu_ps(key(1)), z = _mm_loadu_ps(key(2)), nx = _mm_loadu_ps(key(3));
    __m128 ny = _mm_loadu_ps(key(0) + 4), nz = _mm_loadu_ps(key(1) + 4);
    __m128 u = _mm_loadu_ps(key(2) + 4), v = _mm_loadu_ps(key(3) + 4);
    _MM_TRANSPOSE4_PS(x, y, z, nx);
    _MM_TRANSPOSE4_PS(ny, nz, u, v);

    // transformVertex's sums.
    const float* m = maker.device->combined.m;
    const float* near = maker.nearPlane;
    const __m128 cw = _mm_add_ps(turn(x, y, z, m[3], m[7], m[11]), splat(m[15]));
    const __m128 cx = _mm_add_ps(turn(x, y, z, m[0], m[4], m[8]), splat(m[12]));
    const __m128 cy = _mm_add_ps(turn(x, y, z, m[1], m[5], m[9]), splat(m[13]));
    const __m128 cz = _mm_add_ps(turn(x, y, z, m[2], m[6], m[10]), splat(m[14]));
    const __m128 nearDistance = _mm_add_ps(turn(x, y, z, near[0], near[1], near[2]), splat(near[3]));

    // The normal turned, normalised as ZuVector3Normalize does (sqrt and division correctly rounded in lanes).
    const float* n = maker.normalMatrix.m;
    __m128 tx = turn(nx, ny, nz, n[0], n[1], n[2]);
    __m128 ty = turn(nx, ny, nz, n[4], n[5], n[6]);
    __m128 tz = turn(nx, ny, nz, n[8], n[9], n[10]);
    if (maker.textured) {
        const __m128 length =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, tx), _mm_mul_ps(ty, ty)), _mm_mul_ps(tz, tz)));
        const __m128 r = _mm_div_ps(splat(1.0f), length);
        tx = _mm_mul_ps(tx, r);
        ty = _mm_mul_ps(ty, r);
        tz = _mm_mul_ps(tz, r);
    }

    // lightPrepared without the specular term; maxps(0, facing) keeps a NaN as facing < 0 ? 0 : facing does.
    __m128i color = _mm_setzero_si128();
    const ZuLightingSetup& setup = *maker.lighting;
    if (setup.lighting) {
        const __m128 zero = _mm_setzero_ps();
        __m128 dr = zero, dg = zero, db = zero, da = zero;
        for (int i = 0; i < setup.lightCount; ++i) {
            const ZuPreparedLight& light = setup.lights[i];
            const ZuVector3& l = light.direction;
            const __m128 facing = _mm_max_ps(zero, turn(tx, ty, tz, l.x, l.y, l.z));
            dr = clampToOne(_mm_add_ps(dr, _mm_mul_ps(splat(light.diffuse.r), facing)));
            dg = clampToOne(_mm_add_ps(dg, _mm_mul_ps(splat(light.diffuse.g), facing)));
            db = clampToOne(_mm_add_ps(db, _mm_mul_ps(splat(light.diffuse.b), facing)));
            da = clampToOne(_mm_add_ps(da, _mm_mul_ps(splat(light.diffuse.a), facing)));
        }
        const ZuColorValue& base = setup.base;
        const ZuColorValue& e = setup.emissive;
        const __m128 r = clampToOne(_mm_add_ps(clampToOne(_mm_add_ps(splat(base.r), dr)), splat(e.r)));
        const __m128 g = clampToOne(_mm_add_ps(clampToOne(_mm_add_ps(splat(base.g), dg)), splat(e.g)));
        const __m128 b = clampToOne(_mm_add_ps(clampToOne(_mm_add_ps(splat(base.b), db)), splat(e.b)));
        const __m128 a = clampToOne(_mm_add_ps(clampToOne(_mm_add_ps(splat(base.a), da)), splat(e.a)));
        // channelBytesPacked per channel; an alpha not above 0 (or NaN) gives black.
        auto channel = [&](__m128 c) {
            const __m128 q = _mm_div_ps(_mm_mul_ps(c, splat(255.0f)), a);
            return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(q, zero), splat(255.0f)));
        };
        const __m128i bytes = _mm_or_si128(_mm_or_si128(channel(r), _mm_slli_epi32(channel(g), 8)),
                                           _mm_slli_epi32(channel(b), 16));
        color = _mm_and_si128(bytes, _mm_castps_si128(_mm_cmpgt_ps(a, zero)));
    }

    // clipOutcodePlain's bits, or ZuClipNonFinite where a field is not finite.
    const __m128 infinity = splat(INFINITY);
    const __m128 sign = splat(-0.0f);
    auto finite = [&](__m128 f) { return _mm_cmplt_ps(_mm_andnot_ps(sign, f), infinity); };
    const __m128 allFinite = _mm_and_ps(_mm_and_ps(_mm_and_ps(finite(cx), finite(cy)), _mm_and_ps(finite(cz), finite(cw))),
                                        finite(nearDistance));
    const __m128 zero = _mm_setzero_ps();
    const __m128 band = _mm_mul_ps(splat(ZuGuardBand), cw);
    __m128i bits = _mm_or_si128(bitWhere(_mm_cmplt_ps(nearDistance, zero), 1),
                                bitWhere(_mm_cmplt_ps(_mm_sub_ps(cw, splat(ZuClipMinW)), zero), 2));
    bits = _mm_or_si128(bits, _mm_or_si128(bitWhere(_mm_cmplt_ps(_mm_sub_ps(band, cx), zero), 4),
                                           bitWhere(_mm_cmplt_ps(_mm_add_ps(band, cx), zero), 8)));
    bits = _mm_or_si128(bits, _mm_or_si128(bitWhere(_mm_cmplt_ps(_mm_sub_ps(band, cy), zero), 16),
                                           bitWhere(_mm_cmplt_ps(_mm_add_ps(band, cy), zero), 32)));
    const __m128i finiteMask = _mm_castps_si128(allFinite);
    const __m128i outcode = _mm_or_si128(_mm_and_si128(finiteMask, bits),
                                         _mm_andnot_si128(finiteMask, _mm_set1_epi32(int32_t(ZuClipNonFinite))));

    // projectClipVertexPacked's quotients; lanes with an outcode are computed and not used.
    const __m128 one = splat(1.0f);
    alignas(16) float lanes[11][4];
    alignas(16) uint32_t codes[2][4];
    _mm_store_ps(lanes[0], cx);
    _mm_store_ps(lanes[1], cy);
    _mm_store_ps(lanes[2], cz);
    _mm_store_ps(lanes[3], cw);
    _mm_store_ps(lanes[4], nearDistance);
    _mm_store_ps(lanes[5], u);
    _mm_store_ps(lanes[6], v);
    _mm_store_ps(lanes[7], _mm_div_ps(cz, cw));
    _mm_store_ps(lanes[8], _mm_div_ps(one, cw));
    _mm_store_ps(lanes[9], _mm_div_ps(u, cw));
    _mm_store_ps(lanes[10], _mm_div_ps(v, cw));
    _mm_store_si128(reinterpret_cast<__m128i*>(codes[0]), color);
    _mm_store_si128(reinterpret_cast<__m128i*>(codes[1]), outcode);
    const __m128i sx = roundToPixels(_mm_div_ps(cx, cw)), sy = roundToPixels(_mm_div_ps(cy, cw));
    alignas(16) int32_t pixels[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(pixels[0]), sx);
    _mm_store_si128(reinterpret_cast<__m128i*>(pixels[1]), sy);
    for (int k = 0; k < 4; ++k) {
        ZuReadyVertex& r = made[ids[k]];
        r.clip.x = lanes[0][k];
        r.clip.y = lanes[1][k];
        r.clip.z = lanes[2][k];
        r.clip.w = lanes[3][k];
        r.clip.nearDistance = lanes[4][k];
        r.clip.color = codes[0][k];
        r.clip.u = lanes[5][k];
        r.clip.v = lanes[6][k];
        r.clip.red = r.clip.green = r.clip.blue = 0.0f;
        r.outcode = codes[1][k];
        if (r.outcode == 0) {
            r.screen.x = pixels[0][k];
            r.screen.y = pixels[1][k];
            r.screen.z = lanes[7][k];
            r.screen.color = codes[0][k];
            r.screen.uOverW = lanes[9][k];
            r.screen.vOverW = lanes[10][k];
            r.screen.oneOverW = lanes[8][k];
        } else {
            r.screen = ZuScreenVertex{};
        }
    }
}

void worldPositionGroup(const ZuMatrix* world, const ZuPlane* planes, const ZuMemoKey* keys, size_t id,
                        ZuVector3* positions, uint8_t* inside) {
    auto key = [&](size_t k) { return reinterpret_cast<const float*>(keys + id + k); };
    __m128 x = _mm_loadu_ps(key(0)), y = _mm_loadu_ps(key(1)), z = _mm_loadu_ps(key(2)), rest = _mm_loadu_ps(key(3));
    _MM_TRANSPOSE4_PS(x, y, z, rest);
    // ZuVector3TransformPoint's sums and its three divisions by w.
    const float* m = world->m;
    const __m128 w = _mm_add_ps(turn(x, y, z, m[3], m[7], m[11]), splat(m[15]));
    const __m128 px = _mm_div_ps(_mm_add_ps(turn(x, y, z, m[0], m[4], m[8]), splat(m[12])), w);
    const __m128 py = _mm_div_ps(_mm_add_ps(turn(x, y, z, m[1], m[5], m[9]), splat(m[13])), w);
    const __m128 pz = _mm_div_ps(_mm_add_ps(turn(x, y, z, m[2], m[6], m[10]), splat(m[14])), w);
    alignas(16) float lanes[3][4];
    _mm_store_ps(lanes[0], px);
    _mm_store_ps(lanes[1], py);
    _mm_store_ps(lanes[2], pz);
    for (size_t k = 0; k < 4; ++k) positions[id + k] = ZuVector3{lanes[0][k], lanes[1][k], lanes[2][k]};
    if (!planes) return;
    // Inside: every plane's distance below 0, summed as the scalar test sums it.
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int i = 0; i < 6; ++i) {
        const ZuPlane& p = planes[i];
        const __m128 distance = _mm_add_ps(turn(px, py, pz, p.a, p.b, p.c), splat(p.d));
        all = _mm_and_ps(all, _mm_cmplt_ps(distance, _mm_setzero_ps()));
    }
    const int mask = _mm_movemask_ps(all);
    for (size_t k = 0; k < 4; ++k) inside[id + k] = uint8_t((mask >> k) & 1);
}

uint32_t frontFacingGroup(const ZuVector3* world, const uint32_t* ids, const ZuVector3& eye) {
    // Corner c of the four triangles, one lane each.
    auto corner = [&](int c, __m128* x, __m128* y, __m128* z) {
        auto at = [&](int t) { return _mm_loadu_ps(reinterpret_cast<const float*>(world + ids[3 * t + c])); };
        __m128 a = at(0), b = at(1), d = at(2), e = at(3);
        _MM_TRANSPOSE4_PS(a, b, d, e);
        *x = a;
        *y = b;
        *z = d;
    };
    __m128 x0, y0, z0, x1, y1, z1, x2, y2, z2;
    corner(0, &x0, &y0, &z0);
    corner(1, &x1, &y1, &z1);
    corner(2, &x2, &y2, &z2);
    // isFrontFacing's operations in its order.
    const __m128 e1x = _mm_sub_ps(x1, x0), e1y = _mm_sub_ps(y1, y0), e1z = _mm_sub_ps(z1, z0);
    const __m128 e2x = _mm_sub_ps(x2, x0), e2y = _mm_sub_ps(y2, y0), e2z = _mm_sub_ps(z2, z0);
    const __m128 nx = _mm_sub_ps(_mm_mul_ps(e1y, e2z), _mm_mul_ps(e1z, e2y));
    const __m128 ny = _mm_sub_ps(_mm_mul_ps(e1z, e2x), _mm_mul_ps(e1x, e2z));
    const __m128 nz = _mm_sub_ps(_mm_mul_ps(e1x, e2y), _mm_mul_ps(e1y, e2x));
    const __m128 vx = _mm_sub_ps(splat(eye.x), x0), vy = _mm_sub_ps(splat(eye.y), y0), vz = _mm_sub_ps(splat(eye.z), z0);
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, nx), _mm_mul_ps(vy, ny)), _mm_mul_ps(vz, nz));
    return ~uint32_t(_mm_movemask_ps(_mm_cmplt_ps(s, _mm_setzero_ps()))) & 0xF;
}

#else

bool makesVertexGroups(const ZuVertexMaker&) { return false; }

uint32_t frontFacingGroup(const ZuVector3*, const uint32_t*, const ZuVector3&) { return 0; }

void worldPositionGroup(const ZuMatrix*, const ZuPlane*, const ZuMemoKey*, size_t, ZuVector3*, uint8_t*) {}

void makeVertexGroup(const ZuVertexMaker& maker, const ZuMemoKey* keys, const uint32_t* ids, ZuReadyVertex* made) {
    for (int k = 0; k < 4; ++k) makeVertex(maker, made[ids[k]], keys[ids[k]]);
}

#endif

}  // namespace zu
