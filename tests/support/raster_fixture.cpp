// Small fixtures for rasterizer tests: vertices, in-memory textures and coverage pictures.
#include <gtest/gtest.h>

#include "support/raster_fixture.h"

#include <cstdlib>
#include <cstring>

// Makes rasterizer inputs and turns the output into forms a test can compare. ZuTestTexture fills
// a pixel block from a callback and owns the texture made of it. zuCoverage and zuPicture give the
// same text layout, so a drawn region can be held against rows written in the test, while
// zuSameBuffers compares two whole devices and stops at the first difference.
ZuScreenVertex zuVertex(int32_t x, int32_t y, uint32_t color, float z, float uOverW, float vOverW,
                        float oneOverW) {
    return ZuScreenVertex{x, y, z, color, uOverW, vOverW, oneOverW};
}

ZuTestTexture::ZuTestTexture(int32_t width, int32_t height,
                             const std::function<uint32_t(int32_t, int32_t)>& texel, uint16_t bitCount) {
    const size_t stride = bitCount / 8;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * stride, 0);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            const uint32_t c = texel(col, row);
            uint8_t* p = pixels.data() + (size_t(row) * size_t(width) + size_t(col)) * stride;
            // The packed colour has red lowest, but texels store blue first: 0x112233 becomes
            // 0x11, 0x22, 0x33. At 32 bits the fourth byte stays 0.
            p[0] = uint8_t(c >> 16);  // blue
            p[1] = uint8_t(c >> 8);   // green
            p[2] = uint8_t(c);        // red
        }
    }
    const int32_t pitch = width * int32_t(stride);
    if (!ZuCreateTextureFromPixels(nullptr, width, height, bitCount, pixels.data(), pitch, &texture_)) std::abort();
}

ZuTestTexture::~ZuTestTexture() { ZuDestroyTexture(texture_); }

std::string zuCoverage(const ZuOffscreenDevice& device, int x0, int y0, int w, int h, uint32_t background) {
    std::string out;
    // The region must lie inside the buffer, as pixel() checks no bounds. The last row ends in a
    // newline too, as in zuPicture.
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) out += device.pixel(x, y) == background ? '.' : '#';
        out += '\n';
    }
    return out;
}

std::string zuPicture(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& row : rows) out += row + '\n';
    return out;
}

::testing::AssertionResult zuSameBuffers(ZuOffscreenDevice& actual, ZuOffscreenDevice& expected) {
    const int width = actual->width;
    for (size_t i = 0; i < actual.color.size(); ++i) {
        if (actual.color[i] != expected.color[i]) {
            // Three bytes make a pixel and rows have no padding: byte 1925 belongs to pixel 641,
            // which is (1, 1) at width 640.
            const int pixel = int(i / 3);
            return ::testing::AssertionFailure()
                   << "colour differs first at (" << pixel % width << ", " << pixel / width << "): " << std::hex
                   << actual.pixel(pixel % width, pixel / width) << " instead of "
                   << expected.pixel(pixel % width, pixel / width);
        }
    }
    for (int i = 0; i < actual->width * actual->height; ++i) {
        if (actual->depth16[i] != expected->depth16[i]) {
            return ::testing::AssertionFailure() << "depth differs first at (" << i % width << ", " << i / width
                                                 << "): " << actual->depth16[i] << " instead of "
                                                 << expected->depth16[i];
        }
    }
    // Equal buffers can still hide a pixel written twice with the same values; the count shows it.
    if (actual->drawStats.depthPassed != expected->drawStats.depthPassed) {
        return ::testing::AssertionFailure() << actual->drawStats.depthPassed << " pixels passed the depth test, not "
                                             << expected->drawStats.depthPassed;
    }
    return ::testing::AssertionSuccess();
}
