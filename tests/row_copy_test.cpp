// Copying rows over an earlier frame's rows: every path against the plain copy, and the headless window
// that presents whole frames this way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/row_copy.h"
#include "support/headless_fixture.h"
#include "support/reversed_bands.h"

namespace {

const uint8_t kBlue[3] = {0xFF, 0x00, 0x00};

}  // namespace

// Rows of one background pixel with a few others, copied over rows that hold the background outside the
// span to keep: the row must come out equal to the source, and the span of pixels that differ from the
// background must be exact.
TEST(RowCopy, EveryPathCopiesTheRowAndFindsTheChangedSpan) {
    std::mt19937 random(20261224);
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= 70; ++w) widths.push_back(w);
    widths.push_back(640);
    widths.push_back(641);
    const uint8_t other[3] = {0xFE, 0x00, 0x00};
    for (ZuRowCopyPath path : {ZuRowCopyPath::Plain, ZuRowCopyPath::Avx2}) {
        if (!ZuRowCopyPathAvailable(path)) continue;
        for (int32_t width : widths) {
            for (int trial = 0; trial < 12; ++trial) {
                // Trial 0: the background alone; 1: one pixel at the end; 2: one at the start; then a few
                // anywhere. Trial 5 copies over rows of another value, which every pixel then differs from.
                const uint8_t* ref = trial == 5 ? other : kBlue;
                std::vector<uint8_t> row(size_t(width) * 3);
                for (int32_t x = 0; x < width; ++x) std::memcpy(&row[size_t(x) * 3], kBlue, 3);
                std::vector<int32_t> changed;
                if (width > 0 && trial == 1) changed.push_back(width - 1);
                if (width > 0 && trial == 2) changed.push_back(0);
                if (width > 0 && trial >= 3) {
                    for (int k = int(random() % 4); k >= 0; --k) changed.push_back(int32_t(random() % uint32_t(width)));
                }
                for (int32_t x : changed) row[size_t(x) * 3 + random() % 3] ^= uint8_t(1 + random() % 255);
                const int32_t keepFirst = width && trial ? int32_t(random() % uint32_t(width + 1)) - 2 : 0;
                const int32_t keepEnd = trial ? keepFirst + int32_t(random() % uint32_t(width + 4)) : 0;

                // The earlier row: ref outside keep, anything inside it; guard bytes around it.
                std::vector<uint8_t> target(size_t(width) * 3 + 64, 0xC3);
                uint8_t* to = target.data() + 32;
                for (int32_t x = 0; x < width; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        to[x * 3 + c] = x >= keepFirst && x < keepEnd ? uint8_t(random()) : ref[c];
                    }
                }
                ZuRowSpan expected{0, 0};
                for (int32_t x = 0; x < width; ++x) {
                    if (std::memcmp(&row[size_t(x) * 3], ref, 3) != 0) {
                        if (expected.first >= expected.end) expected.first = x;
                        expected.end = x + 1;
                    }
                }
                // The source's memory ends where the row does, so a read past it is caught by the sanitizer.
                const ZuRowSpan got = ZuCopyRowOver(row.data(), to, width, ref, ZuRowSpan{keepFirst, keepEnd}, path);
                const std::string where = "path " + std::to_string(int(path)) + ", width " + std::to_string(width) +
                                          ", trial " + std::to_string(trial);
                ASSERT_TRUE(std::equal(row.begin(), row.end(), to)) << where;
                ASSERT_EQ(target[31], 0xC3) << where;
                ASSERT_EQ(to[size_t(width) * 3], 0xC3) << where;
                ASSERT_EQ((std::vector<int32_t>{got.first, got.end}),
                          (std::vector<int32_t>{expected.first, expected.end}))
                    << where;
            }
        }
    }
}

class HeadlessFrames : public ZuHeadlessTest {};

// Whole frames that change little are copied only where they can differ; whatever the sequence, the
// window holds each frame whole.
TEST_F(HeadlessFrames, FramesThatChangeLittleStillReachTheWindowWhole) {
    constexpr int kWidth = 70, kHeight = 20;
    const uint8_t green[3] = {0x00, 0xFF, 0x00};
    struct Box {
        int x, y, width, height;
        uint8_t seed;
    };
    auto frameOf = [](const uint8_t background[3], std::initializer_list<Box> boxes) {
        std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
        for (size_t i = 0; i < frame.size(); i += 3) std::copy(background, background + 3, &frame[i]);
        for (const Box& b : boxes) {
            for (int y = b.y; y < b.y + b.height; ++y) {
                for (int x = b.x; x < b.x + b.width; ++x) {
                    uint8_t* p = &frame[(size_t(y) * kWidth + x) * 3];
                    p[0] = uint8_t(x * 7 + b.seed);
                    p[1] = uint8_t(y * 13 + b.seed);
                    p[2] = uint8_t(x ^ y ^ b.seed);
                }
            }
        }
        return frame;
    };
    const ZuBackend* backend = ZuHeadlessBackend();
    void* window = backend->createWindow("frames", 0, 0, kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    std::vector<uint8_t> read(size_t(kWidth) * kHeight * 3);
    auto shows = [&](const std::vector<uint8_t>& frame) {
        return backend->readClient(window, read.data(), kWidth * 3, kWidth, kHeight) && read == frame;
    };
    const std::vector<uint8_t> frames[] = {
        frameOf(kBlue, {{10, 5, 20, 8, 1}}),
        frameOf(kBlue, {{12, 6, 20, 8, 2}, {0, 0, 9, 3, 3}}),
        frameOf(kBlue, {{12, 6, 20, 8, 2}, {0, 0, 9, 3, 3}}),
        frameOf(kBlue, {{0, 0, 9, 3, 4}}),
        frameOf(green, {{33, 10, 3, 3, 5}}),
        frameOf(green, {{34, 10, 3, 3, 5}}),
        frameOf(green, {{60, 15, 10, 5, 6}}),  // the bottom-right pixel is not the background
        frameOf(kBlue, {{1, 1, 68, 18, 7}}),
        frameOf(kBlue, {{40, 2, 2, 2, 8}}),
    };
    // Every other frame goes out in bands, as when the device lends its threads.
    const ZuRowRunner bands = ZuReversedBands();
    for (size_t i = 0; i < std::size(frames); ++i) {
        backend->present(window, frames[i].data(), kWidth * 3, 0, 0, kWidth, kHeight, i % 2 ? &bands : nullptr);
        EXPECT_TRUE(shows(frames[i])) << "frame " << i;
    }
    // A rectangle between whole frames changes the window there; the next whole frame takes it away again.
    const std::vector<uint8_t> patch = frameOf(green, {{0, 0, 70, 20, 9}});
    backend->present(window, patch.data(), kWidth * 3, 50, 12, 10, 4, nullptr);
    std::vector<uint8_t> expected = frames[std::size(frames) - 1];
    for (int y = 12; y < 16; ++y) {
        const uint8_t* from = &patch[size_t(y - 12) * kWidth * 3];
        std::copy(from, from + 30, &expected[(size_t(y) * kWidth + 50) * 3]);
    }
    EXPECT_TRUE(shows(expected));
    backend->present(window, frames[0].data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
    EXPECT_TRUE(shows(frames[0]));
    // A new size counts as changed everywhere.
    backend->setClientSize(window, kWidth, kHeight + 1);
    backend->setClientSize(window, kWidth, kHeight);
    backend->present(window, frames[8].data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
    EXPECT_TRUE(shows(frames[8]));
    backend->destroyWindow(window);
}
