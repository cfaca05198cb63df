// The clear's colour fill: the copies against the pixel-by-pixel form, byte for byte, at every width around
// the first 16 pixels and the doublings, around the 1,024-pixel block and past it, on rows that meet and rows
// with a gap, from odd starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/clear_fill.h"

TEST(ClearFill, PatternStoresMatchThePlainFillAtEveryWidthPitchAndStart) {
    const uint8_t bgr[3] = {0xFF, 0x12, 0x80};
    std::vector<size_t> widths(51);
    for (size_t i = 0; i < widths.size(); ++i) widths[i] = i;
    widths.insert(widths.end(), {size_t(1023), size_t(1024), size_t(1025), size_t(2500)});
    for (size_t pixels : widths) {
        for (size_t gap : {size_t(0), size_t(1), size_t(2), size_t(4)}) {
            for (size_t start : {size_t(0), size_t(1), size_t(7)}) {
                for (size_t rows : {size_t(1), size_t(3)}) {
                    const size_t pitch = 3 * pixels + gap;
                    // The bytes around the rows hold a pattern the fill must leave.
                    std::vector<uint8_t> fast(start + pitch * rows + 8), plain;
                    for (size_t i = 0; i < fast.size(); ++i) fast[i] = uint8_t(i * 7 + 3);
                    plain = fast;
                    fillColorRowsPatterned(fast.data() + start, pitch, rows, pixels, bgr);
                    fillColorRowsPlain(plain.data() + start, pitch, rows, pixels, bgr);
                    ASSERT_EQ(fast, plain) << pixels << " pixels, pitch " << pitch << ", start " << start << ", "
                                           << rows << " rows";
                    for (size_t y = 0; y < rows; ++y) {
                        const uint8_t* p = plain.data() + start + y * pitch;
                        for (size_t x = 0; x < pixels; ++x) {
                            ASSERT_TRUE(p[3 * x] == bgr[0] && p[3 * x + 1] == bgr[1] && p[3 * x + 2] == bgr[2]);
                        }
                        const size_t after = start + y * pitch + 3 * pixels;  // the gap's first byte, or the next row's
                        if (gap > 0) {
                            ASSERT_EQ(plain[after], uint8_t(after * 7 + 3));
                        }
                    }
                }
            }
        }
    }
}
