// Golden frames of the demo: a frame's colour and depth buffers against hashes stored in tests/golden/.
//
// Each case NAME keeps three files: NAME.txt (the two hashes), NAME.png (the colour buffer) and
// NAME_depth.png (the depth buffer, 16-bit grey). The hashes decide; the images only show a mismatch.
// Regenerate after an intended change of the picture with
//     ZU_UPDATE_GOLDEN=1 ctest --test-dir build -R DemoGolden
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

struct ZuFrameView {
    const uint8_t* color;  // blue, green, red rows
    int32_t pitch;
    const uint16_t* depth;  // width × height elements, row-major
    int32_t width;
    int32_t height;
};

// 64-bit FNV-1a of the colour rows (width × 3 bytes each, padding left out) and of the depth elements
// taken as little-endian byte pairs.
uint64_t ZuHashFrameColor(const ZuFrameView& frame);
uint64_t ZuHashFrameDepth(const ZuFrameView& frame);

// Success when both hashes match the stored case. On a mismatch, writes NAME.actual.png, NAME.diff.png and
// NAME_depth.actual.png into ZU_BINARY_DIR/golden-failures/ and names the first pixel that differs from the
// stored images. With ZU_UPDATE_GOLDEN=1 in the environment, stores the frame as the case instead.
::testing::AssertionResult ZuMatchesDemoFrame(const std::string& name, const ZuFrameView& frame);

// Writes 8-bit RGB (from blue-green-red rows) or 16-bit grey PNG files; false when the file cannot be made.
bool ZuWriteColorPng(const std::string& path, const uint8_t* bgr, int32_t pitch, int32_t width, int32_t height);
bool ZuWriteDepthPng(const std::string& path, const uint16_t* depth, int32_t width, int32_t height);
