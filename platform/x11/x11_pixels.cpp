// Pixel conversion between the renderer's blue-green-red rows and the pixel layout of an X visual.
#include "platform/x11/x11_pixels.h"

#include <cstring>
#include <initializer_list>

#include "platform/repeated_bgr.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZU_X11_SHUFFLES 1
#endif

namespace {

// The position of the lowest set bit of a non-zero mask.
int lowestBit(uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

bool isEightBitChannel(uint32_t mask) {
    return mask != 0 && (mask >> lowestBit(mask)) == 0xFFu;
}

// The channel shifts and, for each byte of a pixel in memory order, the shift of the value it holds.
struct Layout {
    int red, green, blue;
    int bytes;
    int byteShift[4];
};

Layout layoutOf(const ZuX11PixelFormat& format) {
    Layout l{lowestBit(format.redMask), lowestBit(format.greenMask), lowestBit(format.blueMask),
             format.bitsPerPixel == 24 ? 3 : 4, {0, 0, 0, 0}};
    for (int i = 0; i < l.bytes; ++i) l.byteShift[i] = format.msbFirst ? 8 * (l.bytes - 1 - i) : 8 * i;
    return l;
}

}  // namespace

bool ZuX11PixelFormatUsable(const ZuX11PixelFormat& format) {
    if (format.bitsPerPixel != 24 && format.bitsPerPixel != 32) return false;
    if (!isEightBitChannel(format.redMask) || !isEightBitChannel(format.greenMask) ||
        !isEightBitChannel(format.blueMask)) {
        return false;
    }
    if ((format.redMask & format.greenMask) | (format.redMask & format.blueMask) |
        (format.greenMask & format.blueMask)) {
        return false;
    }
    const uint32_t all = format.redMask | format.greenMask | format.blueMask | format.fillBits;
    return format.bitsPerPixel == 32 || (all >> 24) == 0;
}

void ZuX11PackRow(const ZuX11PixelFormat& format, const uint8_t* bgr, uint8_t* out, int32_t width) {
    const Layout l = layoutOf(format);
    for (int32_t x = 0; x < width; ++x, bgr += 3, out += l.bytes) {
        const uint32_t value = uint32_t(bgr[0]) << l.blue | uint32_t(bgr[1]) << l.green |
                               uint32_t(bgr[2]) << l.red | format.fillBits;
        for (int i = 0; i < l.bytes; ++i) out[i] = uint8_t(value >> l.byteShift[i]);
    }
}

void ZuX11UnpackRow(const ZuX11PixelFormat& format, const uint8_t* in, uint8_t* bgr, int32_t width) {
    const Layout l = layoutOf(format);
    for (int32_t x = 0; x < width; ++x, in += l.bytes, bgr += 3) {
        uint32_t value = 0;
        for (int i = 0; i < l.bytes; ++i) value |= uint32_t(in[i]) << l.byteShift[i];
        bgr[0] = uint8_t(value >> l.blue);
        bgr[1] = uint8_t(value >> l.green);
        bgr[2] = uint8_t(value >> l.red);
    }
}

namespace {

// Four bytes in memory order, from a word whose lowest byte comes first; compilers make this one store.
inline void storeWord(uint8_t* out, uint32_t word) {
    out[0] = uint8_t(word);
    out[1] = uint8_t(word >> 8);
    out[2] = uint8_t(word >> 16);
    out[3] = uint8_t(word >> 24);
}

// One pixel of a format with whole-byte channels: its bytes as a word whose lowest byte comes first.
inline uint32_t pixelWord(const ZuX11RowPacker& p, uint32_t fill, const uint8_t* bgr) {
    return uint32_t(bgr[0]) << (8 * p.place[0]) | uint32_t(bgr[1]) << (8 * p.place[1]) |
           uint32_t(bgr[2]) << (8 * p.place[2]) | fill;
}

uint32_t fillWord(const ZuX11RowPacker& p) {
    return uint32_t(p.fill[0]) | uint32_t(p.fill[1]) << 8 | uint32_t(p.fill[2]) << 16 | uint32_t(p.fill[3]) << 24;
}

void packBytes(const ZuX11RowPacker& p, const uint8_t* bgr, uint8_t* out, int32_t width) {
    if (width <= 0) return;
    if (p.straightCopy) {
        std::memcpy(out, bgr, size_t(width) * 3);
        return;
    }
    const uint32_t fill = fillWord(p);
    if (p.bytesPerPixel == 4) {
        for (int32_t x = 0; x < width; ++x, bgr += 3, out += 4) storeWord(out, pixelWord(p, fill, bgr));
        return;
    }
    for (int32_t x = 0; x < width; ++x, bgr += 3, out += 3) {
        const uint32_t word = pixelWord(p, fill, bgr);
        out[0] = uint8_t(word);
        out[1] = uint8_t(word >> 8);
        out[2] = uint8_t(word >> 16);
    }
}

#ifdef ZU_X11_SHUFFLES
// Four pixels per step: a 16-byte load takes 12 source bytes and 4 more, so a step runs only while 16
// bytes remain in the row; the rest goes pixel by pixel.
__attribute__((target("ssse3"))) void packSsse3(const ZuX11RowPacker& p, const uint8_t* bgr, uint8_t* out,
                                                int32_t width) {
    const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.shuffle));
    const __m128i fill = _mm_set1_epi32(int32_t(fillWord(p)));
    int32_t x = 0;
    for (; x + 6 <= width; x += 4, bgr += 12, out += 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_shuffle_epi8(source, shuffle), fill));
    }
    packBytes(p, bgr, out, width - x);
}

// Eight pixels per step, four in each 128-bit lane; the upper lane's load ends 28 bytes into the step.
__attribute__((target("avx2"))) void packAvx2(const ZuX11RowPacker& p, const uint8_t* bgr, uint8_t* out,
                                              int32_t width) {
    const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.shuffle));
    const __m256i shuffle = _mm256_broadcastsi128_si256(lane);
    const __m256i fill = _mm256_set1_epi32(int32_t(fillWord(p)));
    int32_t x = 0;
    for (; x + 10 <= width; x += 8, bgr += 24, out += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 12));
        const __m256i source = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(_mm256_shuffle_epi8(source, shuffle), fill));
    }
    // Said outright: the compiler leaves it out before the tail call below, and upper halves left dirty make
    // every SSE instruction the renderer runs afterwards pay for them (the frame rate halved).
    _mm256_zeroupper();
    packBytes(p, bgr, out, width - x);
}
#endif

// The bytes of one pixel of the packer's format; four are written, bytesPerPixel of them count.
void packPixel(const ZuX11RowPacker& p, const uint8_t* bgr, uint8_t* out) {
    if (p.path == ZuX11PackPath::Plain) {
        out[3] = 0;
        ZuX11PackRow(p.format, bgr, out, 1);
        return;
    }
    storeWord(out, pixelWord(p, fillWord(p), bgr));
}

// The span of differing pixels as it grows block by block, left to right.
struct SpanSoFar {
    int32_t first;
    int32_t end;
    void add(int32_t from, int32_t to) {
        if (first >= end) first = from;
        end = to;
    }
    ZuX11Span span() const { return first < end ? ZuX11Span{first, end} : ZuX11Span{0, 0}; }
};

inline bool inKeep(const ZuX11Span& keep, int32_t from, int32_t to) { return from < keep.end && to > keep.first; }

// Pixels x to width one at a time: any path and format.
SpanSoFar packOverPixels(const ZuX11RowPacker& p, const uint8_t* bgr, uint8_t* out, int32_t x, int32_t width,
                         const uint8_t ref[4], ZuX11Span keep, SpanSoFar differs) {
    const size_t bytes = size_t(p.bytesPerPixel);
    for (; x < width; ++x, bgr += 3, out += bytes) {
        uint8_t pixel[4];
        packPixel(p, bgr, pixel);
        const bool differ = std::memcmp(pixel, ref, bytes) != 0;
        if (differ) differs.add(x, x + 1);
        if (differ || inKeep(keep, x, x + 1)) std::memcpy(out, pixel, bytes);
    }
    return differs;
}

#ifdef ZU_X11_SHUFFLES
// Four pixels per step as in packSsse3; a step is stored when a pixel differs from ref or keep reaches it.
__attribute__((target("ssse3"))) SpanSoFar packOverSsse3(const ZuX11RowPacker& p, const uint8_t* bgr, uint8_t* out,
                                                         int32_t width, const uint8_t ref[4], ZuX11Span keep) {
    SpanSoFar differs{0, 0};
    const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.shuffle));
    const __m128i fill = _mm_set1_epi32(int32_t(fillWord(p)));
    uint32_t refWord;
    std::memcpy(&refWord, ref, 4);
    const __m128i refs = _mm_set1_epi32(int32_t(refWord));
    int32_t x = 0;
    for (; x + 6 <= width; x += 4, bgr += 12, out += 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        const __m128i packed = _mm_or_si128(_mm_shuffle_epi8(source, shuffle), fill);
        const uint32_t same = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(packed, refs))));
        const uint32_t differ = ~same & 0xFu;
        if (differ) differs.add(x + __builtin_ctz(differ), x + 32 - __builtin_clz(differ));
        if (differ || inKeep(keep, x, x + 4)) _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
    }
    return packOverPixels(p, bgr, out, x, width, ref, keep, differs);
}

// One step of packOverAvx2 on eight pixels whose two halves of twelve bytes lie in the lanes of source;
// Stream: an aligned block goes out by a store that bypasses the cache.
template <bool Stream>
__attribute__((target("avx2"))) inline void packOverBlockAvx2(__m256i source, __m256i shuffle, __m256i fill,
                                                               __m256i refs, uint8_t* out, int32_t x,
                                                               ZuX11Span keep, SpanSoFar& differs) {
    const __m256i packed = _mm256_or_si256(_mm256_shuffle_epi8(source, shuffle), fill);
    const uint32_t same = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(packed, refs))));
    const uint32_t differ = ~same & 0xFFu;
    if (differ) differs.add(x + __builtin_ctz(differ), x + 32 - __builtin_clz(differ));
    if (!differ && !inKeep(keep, x, x + 8)) return;
    if (Stream && reinterpret_cast<uintptr_t>(out) % 32 == 0) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out), packed);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    }
}

// Eight pixels per step as in packAvx2. Thirty-two pixels outside keep are first compared with the
// reference as source bytes (96 bytes, three loads), and skipped whole when they all equal it: the packing
// maps distinct pixels to distinct values, so a pixel packs to ref exactly when its bytes are refBgr's. The
// last step of a row whose end leaves no room for the upper lane's 16-byte load takes that half from a load
// that ends with the row, shifted down by four bytes. The span grows in a local whose address goes nowhere
// else, so it stays in registers: kept behind a pointer, it was read and written in memory on every step.
template <bool Stream>
__attribute__((target("avx2"))) SpanSoFar packOverAvx2(const ZuX11RowPacker& p, const uint8_t* bgr, uint8_t* out,
                                                       int32_t width, const uint8_t refBgr[3], const uint8_t ref[4],
                                                       ZuX11Span keep) {
    SpanSoFar differs{0, 0};
    const __m256i shuffle = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.shuffle)));
    const __m256i fill = _mm256_set1_epi32(int32_t(fillWord(p)));
    uint32_t refWord;
    std::memcpy(&refWord, ref, 4);
    const __m256i refs = _mm256_set1_epi32(int32_t(refWord));
    __m256i patterns[3];
    ZuRepeatBgr(refBgr, patterns);
    const __m256i pattern0 = patterns[0], pattern1 = patterns[1], pattern2 = patterns[2];
    int32_t x = 0;
    while (x + 34 <= width) {
        if (!inKeep(keep, x, x + 32)) {
            const __m256i same0 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgr)), pattern0);
            const __m256i same1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgr + 32)), pattern1);
            const __m256i same2 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgr + 64)), pattern2);
            if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(same0, same1), same2)) == -1) {
                x += 32;
                bgr += 96;
                out += 128;
                continue;
            }
        }
        for (int step = 0; step < 4; ++step, x += 8, bgr += 24, out += 32) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 12));
            packOverBlockAvx2<Stream>(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), shuffle, fill, refs,
                              out, x, keep, differs);
        }
    }
    for (; x + 10 <= width; x += 8, bgr += 24, out += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 12));
        packOverBlockAvx2<Stream>(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), shuffle, fill, refs, out,
                          x, keep, differs);
    }
    if (x + 8 <= width) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        const __m128i high = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 8)), 4);
        packOverBlockAvx2<Stream>(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), shuffle, fill, refs, out,
                          x, keep, differs);
        x += 8;
        bgr += 24;
        out += 32;
    }
    _mm256_zeroupper();  // see packAvx2
    return packOverPixels(p, bgr, out, x, width, ref, keep, differs);
}
#endif

#ifdef ZU_X11_SHUFFLES
// Asks for the 64-byte lines from line up to end with the instruction that fetches them for writing.
__attribute__((target("prfchw"))) void prefetchLinesForWrite(uintptr_t line, uintptr_t end) {
    for (; line < end; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
}
#endif

}  // namespace

void ZuX11PrefetchRow(const ZuX11RowPacker& packer, uint8_t* row, ZuX11Span span) {
    if (span.first >= span.end) return;
    // Addresses as numbers: a span may reach past the row, and a hint there is harmless.
    const uintptr_t start = reinterpret_cast<uintptr_t>(row);
    const uintptr_t end = start + uintptr_t(int64_t(span.end) * packer.bytesPerPixel);
    uintptr_t line = (start + uintptr_t(int64_t(span.first) * packer.bytesPerPixel)) & ~uintptr_t(63);
#ifdef ZU_X11_SHUFFLES
    if (__builtin_cpu_supports("prfchw")) {
        prefetchLinesForWrite(line, end);
        return;
    }
#endif
    for (; line < end; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
}

void ZuX11EndStreamedRows() {
#ifdef ZU_X11_SHUFFLES
    _mm_sfence();
#endif
}

bool ZuX11PackPathAvailable(ZuX11PackPath path) {
    switch (path) {
    case ZuX11PackPath::Plain:
    case ZuX11PackPath::Bytes:
        return true;
#ifdef ZU_X11_SHUFFLES
    case ZuX11PackPath::Ssse3:
        return __builtin_cpu_supports("ssse3");
    case ZuX11PackPath::Avx2:
        return __builtin_cpu_supports("avx2");
#else
    case ZuX11PackPath::Ssse3:
    case ZuX11PackPath::Avx2:
        return false;
#endif
    }
    return false;
}

ZuX11RowPacker ZuX11MakePacker(const ZuX11PixelFormat& format, ZuX11PackPath fastest) {
    ZuX11RowPacker p{};
    p.format = format;
    p.path = ZuX11PackPath::Plain;
    const Layout l = layoutOf(format);
    p.bytesPerPixel = l.bytes;
    if (!ZuX11PixelFormatUsable(format) || l.red % 8 || l.green % 8 || l.blue % 8) return p;

    auto place = [&](int shift) { return uint8_t(format.msbFirst ? l.bytes - 1 - shift / 8 : shift / 8); };
    p.place[0] = place(l.blue);
    p.place[1] = place(l.green);
    p.place[2] = place(l.red);
    for (int i = 0; i < l.bytes; ++i) p.fill[i] = uint8_t(format.fillBits >> l.byteShift[i]);
    p.straightCopy = l.bytes == 3 && p.place[0] == 0 && p.place[1] == 1 && p.place[2] == 2 && format.fillBits == 0;
    for (int pixel = 0; pixel < 4; ++pixel) {
        for (int i = 0; i < 4; ++i) p.shuffle[4 * pixel + i] = 0x80;  // a set top bit makes the byte zero
        for (int channel = 0; channel < 3; ++channel) p.shuffle[4 * pixel + p.place[channel]] = uint8_t(3 * pixel + channel);
    }
    if (fastest == ZuX11PackPath::Plain) return p;
    p.path = ZuX11PackPath::Bytes;
    if (l.bytes != 4) return p;
    for (ZuX11PackPath path : {ZuX11PackPath::Ssse3, ZuX11PackPath::Avx2}) {
        if (int(path) <= int(fastest) && ZuX11PackPathAvailable(path)) p.path = path;
    }
    return p;
}

void ZuX11PackWith(const ZuX11RowPacker& packer, const uint8_t* bgr, uint8_t* out, int32_t width) {
    switch (packer.path) {
    case ZuX11PackPath::Plain:
        ZuX11PackRow(packer.format, bgr, out, width);
        return;
    case ZuX11PackPath::Bytes:
        packBytes(packer, bgr, out, width);
        return;
#ifdef ZU_X11_SHUFFLES
    case ZuX11PackPath::Ssse3:
        packSsse3(packer, bgr, out, width);
        return;
    case ZuX11PackPath::Avx2:
        packAvx2(packer, bgr, out, width);
        return;
#else
    case ZuX11PackPath::Ssse3:
    case ZuX11PackPath::Avx2:
        packBytes(packer, bgr, out, width);
        return;
#endif
    }
}

ZuX11Span ZuX11PackOver(const ZuX11RowPacker& packer, const uint8_t* bgr, uint8_t* out, int32_t width,
                        const uint8_t refBgr[3], ZuX11Span keep) {
    SpanSoFar differs{0, 0};
    if (width <= 0) return differs.span();
    uint8_t ref[4];
    packPixel(packer, refBgr, ref);
    switch (packer.path) {
#ifdef ZU_X11_SHUFFLES
    case ZuX11PackPath::Ssse3:
        return packOverSsse3(packer, bgr, out, width, ref, keep).span();
    case ZuX11PackPath::Avx2:
        return (packer.streamStores ? packOverAvx2<true>(packer, bgr, out, width, refBgr, ref, keep)
                                    : packOverAvx2<false>(packer, bgr, out, width, refBgr, ref, keep))
            .span();
#endif
    default:
        return packOverPixels(packer, bgr, out, 0, width, ref, keep, differs).span();
    }
}
