// Platform layer: copying a frame's rows over rows of an earlier frame, only where they can differ.
#include "platform/row_copy.h"

#include <algorithm>
#include <cstring>

#include "platform/repeated_bgr.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Copies one row over an older one and returns the span of pixels that differ from a reference
// colour. The caller promises that outside keep the old row already holds that colour, so a pixel
// equal to it there needs no write. ZuCopyRowOver chooses between the AVX2 loop, which takes 32
// pixels a step and leaves the remainder to the plain loop, and the plain loop alone; both feed
// one SpanSoFar from left to right.
#define ZU_ROW_COPY_AVX2 1
#endif

namespace {

// The span of differing pixels as it grows left to right.
struct SpanSoFar {
    int32_t first = 0;
    int32_t end = 0;
    // Calls must come in rising order, since end is simply replaced. Gaps are swallowed: adding 3
    // to 4 and then 9 to 10 gives 3 to 10.
    void add(int32_t from, int32_t to) {
        if (first >= end) first = from;
        end = to;
    }
    ZuRowSpan span() const { return first < end ? ZuRowSpan{first, end} : ZuRowSpan{0, 0}; }
};

inline bool inKeep(const ZuRowSpan& keep, int32_t from, int32_t to) { return from < keep.end && to > keep.first; }

void copyOverPixels(const uint8_t* from, uint8_t* to, int32_t x, int32_t width, const uint8_t ref[3],
                    ZuRowSpan keep, SpanSoFar* differs) {
    for (; x < width; ++x, from += 3, to += 3) {
        const bool differ = from[0] != ref[0] || from[1] != ref[1] || from[2] != ref[2];
        if (differ) differs->add(x, x + 1);
        if (differ || inKeep(keep, x, x + 1)) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
}

#ifdef ZU_ROW_COPY_AVX2
// 96 bytes a step, compared with ref repeated; a step is stored whole when a byte differs or keep reaches
// it. Byte b of the step belongs to pixel b / 3, which gives the span exactly.
__attribute__((target("avx2"))) void copyOverAvx2(const uint8_t* from, uint8_t* to, int32_t width,
                                                  const uint8_t ref[3], ZuRowSpan keep, SpanSoFar* differs) {
    __m256i patterns[3];
    ZuRepeatBgr(ref, patterns);
    const __m256i pattern0 = patterns[0], pattern1 = patterns[1], pattern2 = patterns[2];
    int32_t x = 0;
    for (; x + 32 <= width; x += 32, from += 96, to += 96) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        const __m256i a2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 64));
        // movemask sets a bit for each equal byte; inverted, a set bit marks a differing one.
        const uint32_t differ0 = ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, pattern0)));
        const uint32_t differ1 = ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, pattern1)));
        const uint32_t differ2 = ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a2, pattern2)));
        const bool differ = (differ0 | differ1 | differ2) != 0;
        if (differ) {
            // The count of trailing zeros is undefined for 0, so the first nonzero mask is picked.
            // If bytes 40 to 70 differ, firstByte is 32 + 8 = 40, lastByte is 95 - 25 = 70, and
            // the span runs from x + 13 to x + 24, end excluded.
            const int firstByte = differ0 ? __builtin_ctz(differ0)
                                  : differ1 ? 32 + __builtin_ctz(differ1)
                                            : 64 + __builtin_ctz(differ2);
            const int lastByte = differ2 ? 95 - __builtin_clz(differ2)
                                 : differ1 ? 63 - __builtin_clz(differ1)
                                           : 31 - __builtin_clz(differ0);
            differs->add(x + firstByte / 3, x + lastByte / 3 + 1);
        }
        if (differ || inKeep(keep, x, x + 32)) {
            // Equal pixels in the step are stored too, which changes nothing outside keep because
            // they hold ref already.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), a0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), a1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 64), a2);
        }
    }
    // The compiler may leave this out before the call below; dirty upper halves slow every later SSE
    // instruction of the renderer.
    _mm256_zeroupper();
    copyOverPixels(from, to, x, width, ref, keep, differs);
}
#endif

}  // namespace

// Empty spans are dropped first; otherwise 0 to 0 joined with 10 to 12 would stretch to 0 to 12.
ZuRowSpan ZuRowSpanUnion(ZuRowSpan a, ZuRowSpan b) {
    if (a.first >= a.end) return b;
    if (b.first >= b.end) return a;
    return ZuRowSpan{std::min(a.first, b.first), std::max(a.end, b.end)};
}

bool ZuRowCopyPathAvailable(ZuRowCopyPath path) {
    switch (path) {
    case ZuRowCopyPath::Plain:
        return true;
    case ZuRowCopyPath::Avx2:
#ifdef ZU_ROW_COPY_AVX2
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

ZuRowCopyPath ZuRowCopyFastest() {
    static const ZuRowCopyPath fastest =
        ZuRowCopyPathAvailable(ZuRowCopyPath::Avx2) ? ZuRowCopyPath::Avx2 : ZuRowCopyPath::Plain;
    return fastest;
}

ZuRowSpan ZuCopyRowOver(const uint8_t* from, uint8_t* to, int32_t width, const uint8_t ref[3], ZuRowSpan keep,
                        ZuRowCopyPath path) {
    SpanSoFar differs;
    if (width <= 0) return differs.span();
#ifdef ZU_ROW_COPY_AVX2
    // Availability is checked again, so a caller asking for Avx2 on a processor without it gets
    // the plain loop.
    if (path == ZuRowCopyPath::Avx2 && ZuRowCopyPathAvailable(path)) {
        copyOverAvx2(from, to, width, ref, keep, &differs);
        return differs.span();
    }
#else
    (void)path;
#endif
    copyOverPixels(from, to, 0, width, ref, keep, &differs);
    return differs.span();
}
