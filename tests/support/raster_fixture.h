// Small fixtures for rasterizer tests: vertices, in-memory textures and coverage pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/device.h"
#include "raster/raster.h"
#include "support/offscreen_device.h"

// Red, green and blue bytes packed as the rasterizers read a colour.
constexpr uint32_t zuRgb(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16; }

// A screen vertex; the perspective fields default to z 0.5, u/w = v/w = 0, 1/w = 1.
ZuScreenVertex zuVertex(int32_t x, int32_t y, uint32_t color = 0xFFFFFF, float z = 0.5f, float uOverW = 0.0f,
                        float vOverW = 0.0f, float oneOverW = 1.0f);

// A texture held in memory, top row first, texel (col, row) = texel(col, row) as a packed colour.
class ZuTestTexture {
public:
    ZuTestTexture(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& texel,
                  uint16_t bitCount = 24);
    ~ZuTestTexture();
    ZuTestTexture(const ZuTestTexture&) = delete;
    ZuTestTexture& operator=(const ZuTestTexture&) = delete;
    ZuTexture* get() { return texture_; }

private:
    ZuTexture* texture_ = nullptr;  // made from pixels in memory, as a user makes one
};

// The w × h region at (x0, y0) as text, one line per row: '#' where the pixel differs from background.
std::string zuCoverage(const ZuOffscreenDevice& device, int x0, int y0, int w, int h, uint32_t background = 0);

// The rows of a picture given as lines, joined as zuCoverage joins them.
std::string zuPicture(const std::vector<std::string>& rows);

// Every byte of the colour buffer and every depth element equal, and as many pixels counted as passing the
// depth test; on a difference, the first one is named.
::testing::AssertionResult zuSameBuffers(ZuOffscreenDevice& actual, ZuOffscreenDevice& expected);
