// Golden frames: a frame's colour and depth buffers against hashes stored in tests/golden/, exact equality;
// on a mismatch the actual and difference images are written out and the first differing pixel is named.
// Regenerate after an intended change of the picture, in a commit that says why, with
//     ZU_UPDATE_GOLDEN=1 ctest --test-dir build -R 'Golden|Frame'
//
// A case NAME is stored in one of two layouts, kept as they were made (their hashes never move):
//   NAME.txt, NAME.png, NAME_depth.png            the hashes of the colour rows as the buffer holds them
//                                                 (blue, green, red) and of the depths as little-endian pairs;
//                                                 new cases are stored so
//   NAME.hash, NAME.color.png, NAME.depth.png     the hashes of the rows as the PNG holds them (red, green,
//                                                 blue; depths big-endian), from FNV-1a's own offset basis
// The hashes decide; the images only show a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/offscreen_device.h"

struct ZuFrameView {
    const uint8_t* color;  // blue, green, red rows
    int32_t pitch;
    const uint16_t* depth;  // width × height elements, row-major
    int32_t width;
    int32_t height;
};

// The view of an off-screen device's buffers.
ZuFrameView ZuFrameOf(ZuOffscreenDevice& device);

// 64-bit FNV-1a (from the first layout's offset) of the colour rows (width × 3 bytes each, padding left out)
// and of the depth elements taken as little-endian byte pairs: the hashes of the first layout.
uint64_t ZuHashFrameColor(const ZuFrameView& frame);
uint64_t ZuHashFrameDepth(const ZuFrameView& frame);

// Success when both hashes match the stored case NAME. On a mismatch, writes NAME.actual.png,
// NAME.diff.png and NAME_depth.actual.png into ZU_BINARY_DIR/golden-failures/ and names the first pixel that
// differs from the stored images. With ZU_UPDATE_GOLDEN=1 in the environment, stores the frame as the case
// instead, in the layout it has.
::testing::AssertionResult ZuMatchesGoldenFrame(const std::string& name, const ZuFrameView& frame);
inline ::testing::AssertionResult ZuMatchesGoldenFrame(const std::string& name, ZuOffscreenDevice& device) {
    return ZuMatchesGoldenFrame(name, ZuFrameOf(device));
}

// Writes 8-bit RGB (from blue-green-red rows) or 16-bit grey PNG files; false when the file cannot be made.
bool ZuWriteColorPng(const std::string& path, const uint8_t* bgr, int32_t pitch, int32_t width, int32_t height);
bool ZuWriteDepthPng(const std::string& path, const uint16_t* depth, int32_t width, int32_t height);
