// Plain reference fillers for differential tests: each rule written out step by step, every row walked.
#include "support/reference_raster.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Fills triangles step by step so that a test can compare another rasterizer's pixels with these.
// The vertices are sorted by y and the shape is split at the middle one; each half walks two edges
// down the rows and hands their current ends to a span function, which interpolates across x and
// writes the pixels. Positions and colour channels are 16.16 fixed point in 64-bit integers, while
// z, u/w, v/w and 1/w stay floats. Keep the order of the float operations, since a regrouped sum
// can round differently.
int64_t shl16(int64_t v) { return v * 65536; }

// Channel i of a packed colour: 0 red, 1 green, 2 blue.
int64_t channel(uint32_t color, int i) { return (color >> (8 * i)) & 0xFF; }

// A span end or edge position: x, three channels, and z, u/w, v/w, 1/w.
struct End {
    int64_t x;
    int64_t c[3];
    float f[4];
};

End endOf(const ZuScreenVertex& v) {
    return End{v.x, {channel(v.color, 0), channel(v.color, 1), channel(v.color, 2)},
               {v.z, v.uOverW, v.vOverW, v.oneOverW}};
}

// An edge walked row by row from one vertex to another over dy rows.
struct Edge {
    int64_t x, xStep;
    int64_t c[3], cStep[3];
    float f[4], fStep[4];

    // dy must be at least 1, which flatBottom and flatTop ensure before they build an edge. The
    // added 0x8000 is one half, so the later shift rounds to nearest. From x 10 to x 13 over 2
    // rows the step is 98304 (1.5), and the rows get x 10, 12 and 13.
    Edge(const ZuScreenVertex& from, const ZuScreenVertex& to, int64_t dy) {
        End a = endOf(from), b = endOf(to);
        x = shl16(a.x) + 0x8000;
        xStep = shl16(b.x - a.x) / dy;
        for (int i = 0; i < 3; ++i) {
            c[i] = shl16(a.c[i]) + 0x8000;
            cStep[i] = shl16(b.c[i] - a.c[i]) / dy;
        }
        for (int j = 0; j < 4; ++j) {
            f[j] = a.f[j];
            fStep[j] = (b.f[j] - a.f[j]) / float(dy);
        }
    }
    End current() const {
        return End{x >> 16, {(c[0] >> 16) & 0xFF, (c[1] >> 16) & 0xFF, (c[2] >> 16) & 0xFF},
                   {f[0], f[1], f[2], f[3]}};
    }
    void advance() {
        x += xStep;
        for (int i = 0; i < 3; ++i) c[i] += cStep[i];
        for (int j = 0; j < 4; ++j) f[j] = f[j] + fStep[j];
    }
};

// Clamps the ends to the screen before it computes the steps, so the end colours spread over the
// visible part only. A span from x −10 to 10 with red 0 to 200 shows red 0 at x 0 and rises by 20
// a pixel. texturedSpan works the other way round.
void gouraudSpan(ZuDevice* d, int64_t y, End first, End second) {
    if (y < 0 || y >= d->height) return;
    End left = first, right = second;
    if (first.x > second.x) std::swap(left, right);
    if (left.x < 0) left.x = 0;
    if (right.x >= d->width) right.x = d->width - 1;
    int64_t n = right.x - left.x;
    int64_t step[3];
    for (int i = 0; i < 3; ++i) step[i] = n == 0 ? 0 : shl16(right.c[i] - left.c[i]) / n;
    // A span wholly off one side has its ends crossed after clamping: x −5 to −2 becomes 0 to −2.
    if (left.x > right.x) return;
    int64_t acc[3];
    for (int i = 0; i < 3; ++i) acc[i] = shl16(left.c[i]) + 0x8000;
    for (int64_t x = left.x; x <= right.x; ++x) {
        uint8_t* p = d->colorBits + y * d->pitch + 3 * x;
        p[0] = uint8_t((acc[2] >> 16) & 0xFF);
        p[1] = uint8_t((acc[1] >> 16) & 0xFF);
        p[2] = uint8_t((acc[0] >> 16) & 0xFF);
        for (int i = 0; i < 3; ++i) acc[i] += step[i];
    }
}

// Dividing by 256 rather than 255 darkens slightly: 255 with texel 255 gives 254.004 + 0.5, cut to
// 254.
uint8_t modulate(int64_t c, uint32_t t) {
    return uint8_t(int64_t(double(c) * (1.0 / 256.0) * double(t) + 0.5) & 0xFF);
}

// Steps come from the unclipped ends, so clipping does not change the values at the pixels that
// remain.
void texturedSpan(ZuDevice* d, int64_t y, End first, End second) {
    if (y < 0 || y >= d->height) return;
    End left = first, right = second;
    if (first.x > second.x) std::swap(left, right);
    int64_t n = right.x - left.x;
    int64_t step[3];
    float fStep[4];
    for (int i = 0; i < 3; ++i) step[i] = n == 0 ? 0 : shl16(right.c[i] - left.c[i]) / n;
    for (int j = 0; j < 4; ++j) fStep[j] = n == 0 ? 0.0f : (right.f[j] - left.f[j]) / float(n);
    int64_t acc[3];
    for (int i = 0; i < 3; ++i) acc[i] = shl16(left.c[i]) + 0x8000;
    float f[4] = {left.f[0], left.f[1], left.f[2], left.f[3]};
    if (left.x < 0) {
        // Skips the k hidden pixels with one multiplication; adding the step k times could round
        // differently in the floats.
        int64_t k = -left.x;
        for (int i = 0; i < 3; ++i) acc[i] += k * step[i];
        for (int j = 0; j < 4; ++j) f[j] = f[j] + float(k) * fStep[j];
        left.x = 0;
    }
    if (right.x >= d->width) right.x = d->width - 1;
    if (left.x > right.x) return;
    for (int64_t x = left.x; x <= right.x; ++x) {
        double product = double(d->depthMax) * double(f[0]) + 0.5;
        bool pass = false;
        // Converting a double outside the int64_t range is undefined, so such a pixel is skipped.
        // NaN fails both comparisons and is skipped too.
        if (product >= -9223372036854775808.0 && product < 9223372036854775808.0) {
            uint32_t depth = uint32_t(int64_t(product));
            int64_t i = y * d->width + x;
            uint32_t stored = d->depthIs32 ? d->depth32[i] : uint32_t(d->depth16[i]);
            // Equal depth passes, so a later pixel at the same depth replaces the earlier one.
            if (!(stored < depth)) {
                pass = true;
                ++d->drawStats.depthPassed;
                if (d->depthIs32) {
                    d->depth32[i] = depth;
                } else {
                    d->depth16[i] = uint16_t(depth);
                }
            }
        }
        if (pass) {
            for (int s = 0; s < 8; ++s) {
                // Each bound slot modulates the interpolated colour, not the previous slot's
                // result, so the last bound slot is what remains. With no slot bound, depth is
                // still written and counted but the colour stays.
                if (!d->textures[s]) continue;
                // Undoes the perspective division for this pixel: u/w 0.25 and 1/w 0.5 give w 2
                // and u 0.5.
                float w = 1.0f / f[3];
                float u = f[1] * w;
                float v = f[2] * w;
                uint32_t t = referenceFetchTexel(d->textures[s], u, v);
                uint8_t* p = d->colorBits + y * d->pitch + 3 * x;
                p[0] = modulate(acc[2] >> 16, (t >> 16) & 0xFF);
                p[1] = modulate(acc[1] >> 16, (t >> 8) & 0xFF);
                p[2] = modulate(acc[0] >> 16, t & 0xFF);
            }
        }
        // Runs for rejected pixels as well, otherwise the values would fall behind x.
        for (int i = 0; i < 3; ++i) acc[i] += step[i];
        for (int j = 0; j < 4; ++j) f[j] = f[j] + fStep[j];
    }
}

using Span = void (*)(ZuDevice*, int64_t, End, End);

// b1 and b2 must share a row, because the height is taken from b1 alone.
void flatBottom(ZuDevice* d, const ZuScreenVertex& apex, const ZuScreenVertex& b1, const ZuScreenVertex& b2,
                Span span) {
    if (apex.y == b1.y || apex.y == b2.y) return;
    int64_t dy = int64_t(b1.y) - apex.y;
    if (dy < 0) return;
    Edge e1(apex, b1, dy), e2(apex, b2, dy);
    // The last row is included, and flatTop starts on its own first row, so the row where a
    // triangle is split is drawn by both halves. A pixel there can count twice in depthPassed.
    for (int64_t y = apex.y; y <= b1.y; ++y) {
        span(d, y, e1.current(), e2.current());
        e1.advance();
        e2.advance();
    }
}

void flatTop(ZuDevice* d, const ZuScreenVertex& a, const ZuScreenVertex& b, const ZuScreenVertex& bottom,
             Span span) {
    if (b.y == bottom.y || a.y == bottom.y) return;
    int64_t dy = int64_t(bottom.y) - b.y;
    if (dy < 0) return;
    Edge ea(a, bottom, dy), eb(b, bottom, dy);
    for (int64_t y = b.y; y <= bottom.y; ++y) {
        // Where both ends have the same x the span does not swap them, so the first one, here eb,
        // gives the single pixel its values.
        span(d, y, eb.current(), ea.current());
        ea.advance();
        eb.advance();
    }
}

// Takes the vertices by value, so sorting leaves the caller's untouched. If all three share one
// row, flatTop returns at once and nothing is drawn.
void triangle(ZuDevice* d, ZuScreenVertex p0, ZuScreenVertex p1, ZuScreenVertex p2, Span span) {
    if (p0.y > p1.y) std::swap(p0, p1);
    if (p0.y > p2.y) std::swap(p0, p2);
    if (p1.y > p2.y) std::swap(p1, p2);
    if (p0.y == p1.y) return flatTop(d, p0, p1, p2, span);
    if (p1.y == p2.y) return flatBottom(d, p0, p1, p2, span);
    int64_t dy02 = int64_t(p2.y) - p0.y, dy01 = int64_t(p1.y) - p0.y;
    ZuScreenVertex s{};
    // The split point on the long edge at the middle vertex's row. From (0, 0) to (10, 4) with the
    // middle at y 1, the step is 2.5 and x rounds to 3.
    s.x = int32_t((shl16(p0.x) + shl16(int64_t(p2.x) - p0.x) / dy02 * dy01 + 0x8000) >> 16);
    s.y = p1.y;
    for (int i = 0; i < 3; ++i) {
        int64_t c0 = channel(p0.color, i), c2 = channel(p2.color, i);
        int64_t c = ((shl16(c0) + shl16(c2 - c0) / dy02 * dy01 + 0x8000) >> 16) & 0xFF;
        s.color |= uint32_t(c) << (8 * i);
    }
    // Works in double and rounds to float once at the end, unlike Edge, which adds up float steps.
    double fy02 = double(p2.y) - double(p0.y), fy01 = double(dy01);
    s.z = float((double(p2.z) - double(p0.z)) / fy02 * fy01 + double(p0.z));
    s.uOverW = float((double(p2.uOverW) - double(p0.uOverW)) / fy02 * fy01 + double(p0.uOverW));
    s.vOverW = float((double(p2.vOverW) - double(p0.vOverW)) / fy02 * fy01 + double(p0.vOverW));
    s.oneOverW = float((double(p2.oneOverW) - double(p0.oneOverW)) / fy02 * fy01 + double(p0.oneOverW));
    flatBottom(d, p0, p1, s, span);
    flatTop(d, s, p1, p2, span);
}

// trunc(trunc(size · t) − 0.5), clamped into the texture.
int32_t index(int32_t size, float t) {
    double scaled = double(size) * double(t);
    int64_t col;
    // NaN can come from 1/w = 0, where w is infinite and 0 times w is NaN. It is caught first
    // because the integer conversion below is undefined for it.
    if (std::isnan(scaled)) {
        col = 0;
    } else if (scaled >= 2147483648.0) {
        col = size - 1;
    } else if (scaled <= -2147483649.0) {
        col = 0;
    } else {
        // With size 8, t 0.5 scales to 4, becomes 3.5 and gives 3; t 1 gives 7. At t 0 the −0.5
        // truncates to 0.
        col = int32_t(double(int32_t(scaled)) - 0.5);
    }
    if (col < 0) col = 0;
    if (col > size - 1) col = size - 1;
    return int32_t(col);
}

}  // namespace

void referenceGouraudTriangle(ZuDevice* device, ZuScreenVertex p0, ZuScreenVertex p1, ZuScreenVertex p2) {
    triangle(device, p0, p1, p2, gouraudSpan);
}

void referenceTexturedTriangle(ZuDevice* device, ZuScreenVertex p0, ZuScreenVertex p1, ZuScreenVertex p2) {
    triangle(device, p0, p1, p2, texturedSpan);
}

uint32_t referenceFetchTexel(const ZuTexture* texture, float u, float v) {
    int32_t w = texture->infoHeader.width, h = texture->infoHeader.height;
    int32_t col = index(w, u), row = index(h, v);
    // Rows are taken as packed without padding. Stored bytes run blue, green, red, while the
    // result holds red in its low byte.
    const uint8_t* t = texture->texels + (int64_t(row) * w + col) * (texture->infoHeader.bitCount / 8);
    return uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | uint32_t(t[2]);
}
