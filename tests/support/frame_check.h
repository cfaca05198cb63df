// Whole-frame checks against stored hashes of the colour and depth buffers, with images to explain a
// mismatch. Set ZU_UPDATE_GOLDEN=1 to store the current frames instead of comparing:
//     ZU_UPDATE_GOLDEN=1 ctest --test-dir build -R Frame
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/offscreen_device.h"

// 64-bit FNV-1a over a byte range.
uint64_t ZuHashBytes(const void* data, size_t size);

// Compares the device's buffers with <goldenDir>/<name>.hash. On a mismatch it writes the actual colour
// and depth images, and a difference image, to <outputDir>/ and names the first differing pixel against
// the stored <name>.color.png and <name>.depth.png.
::testing::AssertionResult ZuCompareGoldenFrame(const std::string& name, ZuOffscreenDevice& device,
                                                const std::string& goldenDir, const std::string& outputDir);

#if defined(ZU_SOURCE_DIR) && defined(ZU_BINARY_DIR)
// The same against tests/golden/ of the source tree, writing to golden-out/ of the build tree.
inline ::testing::AssertionResult ZuMatchesGoldenFrame(const std::string& name, ZuOffscreenDevice& device) {
    return ZuCompareGoldenFrame(name, device, std::string(ZU_SOURCE_DIR) + "/tests/golden/",
                                std::string(ZU_BINARY_DIR) + "/golden-out/");
}
#endif
