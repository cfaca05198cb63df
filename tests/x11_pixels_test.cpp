// X11 pixel layouts and key names: packing blue-green-red rows into a visual's format and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_pixels.h"

namespace {

struct PackCase {
    const char* name;
    ZuX11PixelFormat format;
    std::vector<uint8_t> expected;  // the two pixels below, in memory order
};

// Two pixels: blue 0x11, green 0x22, red 0x33; then blue 0xA0, green 0xB0, red 0xC0.
const uint8_t kTwoPixels[6] = {0x11, 0x22, 0x33, 0xA0, 0xB0, 0xC0};

const PackCase kPackCases[] = {
    {"32-bit RGB, LSB first", {32, false, 0xFF0000, 0x00FF00, 0x0000FF, 0},
     {0x11, 0x22, 0x33, 0x00, 0xA0, 0xB0, 0xC0, 0x00}},
    {"32-bit RGB, MSB first", {32, true, 0xFF0000, 0x00FF00, 0x0000FF, 0},
     {0x00, 0x33, 0x22, 0x11, 0x00, 0xC0, 0xB0, 0xA0}},
    {"24-bit RGB, LSB first", {24, false, 0xFF0000, 0x00FF00, 0x0000FF, 0}, {0x11, 0x22, 0x33, 0xA0, 0xB0, 0xC0}},
    {"24-bit RGB, MSB first", {24, true, 0xFF0000, 0x00FF00, 0x0000FF, 0}, {0x33, 0x22, 0x11, 0xC0, 0xB0, 0xA0}},
    {"24-bit BGR, LSB first", {24, false, 0x0000FF, 0x00FF00, 0xFF0000, 0}, {0x33, 0x22, 0x11, 0xC0, 0xB0, 0xA0}},
    {"32-bit BGR, LSB first", {32, false, 0x0000FF, 0x00FF00, 0xFF0000, 0},
     {0x33, 0x22, 0x11, 0x00, 0xC0, 0xB0, 0xA0, 0x00}},
    {"32-bit ARGB visual, opaque alpha", {32, false, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
     {0x11, 0x22, 0x33, 0xFF, 0xA0, 0xB0, 0xC0, 0xFF}},
    {"32-bit RGBX, MSB first", {32, true, 0xFF000000, 0x00FF0000, 0x0000FF00, 0},
     {0x33, 0x22, 0x11, 0x00, 0xC0, 0xB0, 0xA0, 0x00}},
    {"channels off byte boundaries", {32, false, 0x0FF00000, 0x000FF000, 0x00000FF0, 0},
     {0x10, 0x21, 0x32, 0x03, 0x00, 0x0A, 0x0B, 0x0C}},
};

// Every layout with whole-byte channels (each order of the three channels over the bytes of a pixel, both
// byte orders, with and without a fill byte), and two with channels off byte boundaries.
std::vector<ZuX11PixelFormat> allLayouts() {
    std::vector<ZuX11PixelFormat> formats;
    for (int bits : {24, 32}) {
        const int bytes = bits / 8;
        for (bool msbFirst : {false, true}) {
            for (int blue = 0; blue < bytes; ++blue) {
                for (int green = 0; green < bytes; ++green) {
                    for (int red = 0; red < bytes; ++red) {
                        if (blue == green || blue == red || green == red) continue;
                        const uint32_t spare = bytes == 4 ? 0xFFu << (8 * (6 - blue - green - red)) : 0;
                        for (uint32_t fill : {0u, spare, spare & 0x5A5A5A5Au}) {
                            formats.push_back({bits, msbFirst, 0xFFu << (8 * red), 0xFFu << (8 * green),
                                               0xFFu << (8 * blue), fill});
                        }
                    }
                }
            }
        }
    }
    formats.push_back({32, false, 0x0FF00000, 0x000FF000, 0x00000FF0, 0xF000000F});
    formats.push_back({32, true, 0x7F800000, 0x007F8000, 0x00007F80, 0x80000001});
    return formats;
}

}  // namespace

TEST(X11Pixels, EveryPackerPathWritesTheBytesOfThePlainOne) {
    std::mt19937 random(20261222);
    std::vector<uint8_t> source(3 * 699 + 2);
    for (uint8_t& byte : source) byte = uint8_t(random());
    const ZuX11PackPath paths[] = {ZuX11PackPath::Bytes, ZuX11PackPath::Ssse3, ZuX11PackPath::Avx2};
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= 41; ++w) widths.push_back(w);
    widths.push_back(640);
    widths.push_back(699);

    for (const ZuX11PixelFormat& format : allLayouts()) {
        ASSERT_TRUE(ZuX11PixelFormatUsable(format));
        const bool wholeBytes = __builtin_ctz(format.redMask) % 8 == 0 && __builtin_ctz(format.greenMask) % 8 == 0 &&
                                __builtin_ctz(format.blueMask) % 8 == 0;
        const int bytes = format.bitsPerPixel / 8;
        for (ZuX11PackPath path : paths) {
            if (!ZuX11PackPathAvailable(path)) continue;
            const ZuX11RowPacker packer = ZuX11MakePacker(format, path);
            // The packer takes the path asked for wherever the format allows it, so each path is tested here.
            const ZuX11PackPath expected = !wholeBytes ? ZuX11PackPath::Plain
                                           : bytes == 3 ? ZuX11PackPath::Bytes
                                                        : path;
            ASSERT_EQ(int(packer.path), int(expected));
            for (int32_t width : widths) {
                for (int offset = 0; offset < 3; ++offset) {
                    // The row starts at any alignment and ends where its memory does, so a read past it is caught
                    // by the address sanitizer.
                    std::vector<uint8_t> memory(source.begin(), source.begin() + offset + 3 * width);
                    const uint8_t* row = memory.data() + offset;
                    // Targets on and off 32-byte boundaries and off the 4-byte ones, with guard bytes on each side.
                    const size_t shifts[] = {0, 4, 12, 16, 1};
                    std::vector<uint8_t> plain(size_t(width) * bytes + 64, 0xC3), fast(plain);
                    const size_t at = 32 - reinterpret_cast<uintptr_t>(fast.data()) % 32 + shifts[(width + offset) % 5];
                    uint8_t* target = fast.data() + at;
                    ZuX11PackRow(format, row, plain.data() + at, width);
                    ZuX11PackWith(packer, row, target, width);
                    ASSERT_EQ(fast, plain) << "path " << int(path) << ", " << format.bitsPerPixel << " bits, masks "
                                           << std::hex << format.redMask << " " << format.greenMask << " "
                                           << format.blueMask << " fill " << format.fillBits << std::dec
                                           << (format.msbFirst ? " MSB" : " LSB") << ", width " << width;
                    ASSERT_EQ(fast[at - 1], 0xC3);
                    ASSERT_EQ(fast[at + size_t(width) * bytes], 0xC3);
                }
            }
        }
    }
}

// Rows of one background pixel with a few others, packed over image rows that hold the background outside
// the span to keep: every path must leave the plain packer's bytes and report the exact span of pixels
// that differ from the background. The Avx2 path is run with its stores that bypass the cache too.
TEST(X11Pixels, PackingOverAnEarlierRowWritesThePlainBytesAndFindsTheChangedSpan) {
    std::mt19937 random(20261223);
    const ZuX11PackPath paths[] = {ZuX11PackPath::Plain, ZuX11PackPath::Bytes, ZuX11PackPath::Ssse3,
                                   ZuX11PackPath::Avx2};
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= 41; ++w) widths.push_back(w);
    widths.push_back(640);
    widths.push_back(699);
    const uint8_t background[3] = {0xFF, 0x00, 0x00};

    for (const ZuX11PixelFormat& format : allLayouts()) {
        const int bytes = format.bitsPerPixel / 8;
        const uint8_t other[3] = {0xFE, 0x00, 0x00};
        for (int run = 0; run < 5; ++run) {
            const ZuX11PackPath path = run < 4 ? paths[run] : ZuX11PackPath::Avx2;
            if (!ZuX11PackPathAvailable(path)) continue;
            ZuX11RowPacker packer = ZuX11MakePacker(format, path);
            packer.streamStores = run == 4;
            for (int32_t width : widths) {
                for (int trial = 0; trial < 10; ++trial) {
                    // Trial 0: the background alone; 1: one pixel at the end; then a few anywhere. Trial 5 packs
                    // over rows of another value, which every pixel then differs from.
                    std::vector<uint8_t> row(size_t(width) * 3 + 1);
                    for (int32_t x = 0; x < width; ++x) std::memcpy(&row[size_t(x) * 3], background, 3);
                    std::vector<int32_t> changed;
                    if (trial == 1 && width > 0) changed.push_back(width - 1);
                    if (trial >= 2 && width > 0) {
                        for (int k = int(random() % 4); k >= 0; --k) changed.push_back(int32_t(random() % uint32_t(width)));
                    }
                    for (int32_t x : changed) row[size_t(x) * 3 + random() % 3] ^= uint8_t(1 + random() % 255);
                    const uint8_t* refBgr = trial == 5 ? other : background;
                    uint8_t rowRef[4] = {0, 0, 0, 0};
                    ZuX11PackRow(format, refBgr, rowRef, 1);

                    int32_t keepFirst = width ? int32_t(random() % uint32_t(width + 1)) - 2 : 0;
                    int32_t keepEnd = keepFirst + int32_t(random() % uint32_t(width + 4));
                    if (trial == 0) keepFirst = keepEnd = 0;
                    const ZuX11Span keep{keepFirst, keepEnd};
                    // The earlier row: the reference value outside keep, anything inside it; guards around it.
                    std::vector<uint8_t> fast(size_t(width) * bytes + 64, 0xC3);
                    const size_t at = 32 - reinterpret_cast<uintptr_t>(fast.data()) % 32 + size_t(width % 5);
                    for (int32_t x = 0; x < width; ++x) {
                        uint8_t* pixel = &fast[at + size_t(x) * bytes];
                        if (x >= keepFirst && x < keepEnd) {
                            for (int i = 0; i < bytes; ++i) pixel[i] = uint8_t(random());
                        } else {
                            std::memcpy(pixel, rowRef, size_t(bytes));
                        }
                    }
                    std::vector<uint8_t> plain(fast.size(), 0xC3);
                    ZuX11PackRow(format, row.data(), plain.data() + at, width);
                    ZuX11Span expected{0, 0};
                    for (int32_t x = 0; x < width; ++x) {
                        if (std::memcmp(&plain[at + size_t(x) * bytes], rowRef, size_t(bytes)) != 0) {
                            if (expected.first >= expected.end) expected.first = x;
                            expected.end = x + 1;
                        }
                    }
                    // The row's memory ends where the row does, so a read past it is caught by the sanitizer.
                    std::vector<uint8_t> source(row.begin(), row.end() - 1);
                    // The back end asks for the lines of the kept columns first: a hint, which changes no byte.
                    ZuX11PrefetchRow(packer, fast.data() + at, keep);
                    const ZuX11Span got = ZuX11PackOver(packer, source.data(), fast.data() + at, width, refBgr, keep);
                    ZuX11EndStreamedRows();
                    const std::string where = "path " + std::to_string(int(packer.path)) +
                                              (packer.streamStores ? " streamed, " : ", ") +
                                              std::to_string(format.bitsPerPixel) + " bits, masks " +
                                              std::to_string(format.redMask) + " " + std::to_string(format.blueMask) +
                                              (format.msbFirst ? " MSB" : " LSB") + ", width " +
                                              std::to_string(width) + ", trial " + std::to_string(trial);
                    ASSERT_EQ(fast, plain) << where;
                    ASSERT_EQ((std::vector<int32_t>{got.first, got.end}), (std::vector<int32_t>{expected.first, expected.end}))
                        << where;
                }
            }
        }
    }
}

TEST(X11Pixels, PackWritesEachLayoutAndUnpackGivesTheRowBack) {
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ZuX11PixelFormatUsable(c.format));
        std::vector<uint8_t> packed(c.expected.size() + 1, 0x5A);  // one guard byte past the row
        ZuX11PackRow(c.format, kTwoPixels, packed.data(), 2);
        EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.end() - 1), c.expected);
        EXPECT_EQ(packed.back(), 0x5A) << "wrote past the row";
        uint8_t back[6] = {};
        ZuX11UnpackRow(c.format, packed.data(), back, 2);
        EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(kTwoPixels, kTwoPixels + 6));
    }
}

TEST(X11Pixels, LayoutsThatCannotHoldEightBitChannelsAreRefused) {
    const struct {
        const char* name;
        ZuX11PixelFormat format;
    } cases[] = {
        {"16 bits per pixel", {16, false, 0xF800, 0x07E0, 0x001F, 0}},
        {"5-6-5 masks at 32 bits", {32, false, 0xF800, 0x07E0, 0x001F, 0}},
        {"10-bit channels", {32, false, 0x3FF00000, 0x000FFC00, 0x000003FF, 0}},
        {"overlapping masks", {32, false, 0xFF0000, 0xFF0000, 0x0000FF, 0}},
        {"a missing channel", {32, false, 0xFF0000, 0x00FF00, 0, 0}},
        {"a mask beyond 24 bits", {24, false, 0xFF000000, 0x00FF00, 0x0000FF, 0}},
        {"fill beyond 24 bits", {24, false, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}},
    };
    for (const auto& c : cases) EXPECT_FALSE(ZuX11PixelFormatUsable(c.format)) << c.name;
}

TEST(X11Keys, VirtualKeysMapToTheirKeysyms) {
    const struct {
        int32_t virtualKey;
        int count;
        uint32_t first, second;
    } cases[] = {
        {'A', 1, 0x61, 0}, {'W', 1, 0x77, 0}, {'Z', 1, 0x7A, 0},  // letters: the lower-case keysym, one key
        {'0', 1, 0x30, 0}, {'9', 1, 0x39, 0},
        {0x1B, 1, 0xFF1B, 0},                                      // escape
        {0x10, 2, 0xFFE1, 0xFFE2},                                 // either shift key
        {0x70, 1, 0xFFBE, 0},                                      // F1
        {'a', 0, 0, 0}, {0x07, 0, 0, 0}, {-1, 0, 0, 0}, {0x1FF, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t keysyms[2] = {0, 0};
        EXPECT_EQ(ZuX11KeysymsForVirtualKey(c.virtualKey, keysyms), c.count) << c.virtualKey;
        if (c.count >= 1) {
            EXPECT_EQ(keysyms[0], c.first) << c.virtualKey;
        }
        if (c.count == 2) {
            EXPECT_EQ(keysyms[1], c.second) << c.virtualKey;
        }
    }
}
