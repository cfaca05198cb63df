// Fixtures for pipeline tests: vertex streams built in the test, the demo's camera, lens and pyramid,
// and a small generated texture.
#pragma once

#include <cstdint>
#include <vector>

#include "device/device.h"
#include "support/offscreen_device.h"

// A vertex buffer laid out for one format, filled vertex by vertex.
class ZuTestStream {
public:
    explicit ZuTestStream(uint32_t format);
    ZuTestStream(const ZuTestStream&) = delete;
    ZuTestStream& operator=(const ZuTestStream&) = delete;

    // One vertex: each component the format has at its offset; the others are dropped.
    void add(ZuVector3 position, ZuVector3 normal, uint32_t color, float u, float v);
    void addLit(ZuVector3 position, ZuVector3 normal, float u = 0.0f, float v = 0.0f) {
        add(position, normal, 0, u, v);
    }
    void addColored(ZuVector3 position, uint32_t color, float u = 0.0f, float v = 0.0f) {
        add(position, {0.0f, 0.0f, 0.0f}, color, u, v);
    }
    // Sets the device's format and binds the buffer, which measures its radius.
    void bind(ZuDevice* device);

    uint32_t format() const { return format_; }
    uint32_t stride() const { return stride_; }
    ZuVertexBuffer buffer{};
    std::vector<uint8_t> bytes;

private:
    uint8_t* append();
    uint32_t offsetOf(uint32_t flag) const;
    uint32_t format_;
    uint32_t stride_;
    uint32_t count_ = 0;
};

// Adds triangle (a, b, c), exchanging b and c when needed so that it faces (or, with facing false, turns
// away from) a camera at `camera`.
void ZuAddFacingTriangle(ZuTestStream* stream, ZuVector3 camera, ZuVector3 a, ZuVector3 b, ZuVector3 c,
                         ZuVector3 normal, uint32_t color = 0, bool facing = true);

// The demo's camera and lens: look-at from (0, 0, −12) to (1, 2, 3), camera position (0, 0, −12),
// fovY 0.7853982, aspect 1.3333334 (640 / 480, or the given one), near 10, far 110.
void ZuUseDemoCamera(ZuDevice* device, float aspect = 1.3333334f);

// A cells × cells height field, every triangle facing the demo camera, from behind the near plane to beyond
// the edges of the demo's view: a large draw of long spans and clipped triangles, in colours that change
// from cell to cell, with a texture stretched once over the whole field.
void ZuAddHeightField(ZuTestStream* stream, int cells);

// The demo's square pyramid: 24 vertices of format 0x112.
void ZuAddDemoPyramid(ZuTestStream* stream);

// The demo's world matrix for a whole-degree angle: rotation about X, then 24 units along z.
ZuMatrix ZuDemoWorld(int degrees);

// A 24-bit texture generated in memory; texel (c, r) = red 16c + 8, green 16r + 8, blue 255 − 8(c + r).
class ZuGradientTexture {
public:
    ZuGradientTexture(int32_t width, int32_t height);
    ~ZuGradientTexture();
    ZuGradientTexture(const ZuGradientTexture&) = delete;
    ZuGradientTexture& operator=(const ZuGradientTexture&) = delete;

    ZuTexture* get() { return texture_; }
    // The texel as the sampler packs it: red in bits 0-7, blue in 16-23.
    uint32_t texel(int32_t column, int32_t row) const;

private:
    ZuTexture* texture_ = nullptr;  // made from pixels in memory, as a user makes one
};

// The demo's scene on an off-screen device: its camera and lens, the pyramid in a stream of format 0x112
// (bound by each draw) and an 8 × 8 test texture in slot 0.
struct ZuDemoTestScene {
    ZuOffscreenDevice device;
    ZuTestStream stream{0x112};
    ZuGradientTexture texture{8, 8};

    ZuDemoTestScene();
};
