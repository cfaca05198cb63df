// X11 pixel layouts and key names: packing blue-green-red rows into a visual's format and back.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace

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
