// Benchmark scenes: the geometry, camera and texture of the demo, fill and mesh scenes, shared by every
// renderer the benchmarks time, and Zindrel's own frame of each scene.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device/device.h"

enum class ZuBenchScene { demo, fill, mesh };

constexpr int32_t ZuBenchWidth = 640;
constexpr int32_t ZuBenchHeight = 480;
constexpr int32_t ZuBenchTextureSize = 256;

// One vertex of format 0x112: position, normal, texture pair (32 bytes).
struct ZuBenchVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(ZuBenchVertex) == 32, "format 0x112 vertices are 32 bytes");

// The camera and lens of a scene.
struct ZuBenchCamera {
    ZuMatrix view;
    ZuMatrix projection;
    ZuVector3 position;
};

// The vertices a scene draws, in stream order; the demo's 24-vertex pyramid is drawn twice a frame.
std::vector<ZuBenchVertex> ZuBenchSceneVertices(ZuBenchScene scene);

// The view, the projection (the demo's lens for every scene) and the camera position of a scene.
ZuBenchCamera ZuBenchSceneCamera(ZuBenchScene scene);

// The world matrices of the demo's two copies for frame f = 0, 1, 2, …
void ZuBenchDemoWorld(uint32_t frame, ZuMatrix* first, ZuMatrix* second);

// Triangles submitted per frame: 16 for demo, 16 for fill, 32,768 for mesh.
uint32_t ZuBenchSceneTriangles(ZuBenchScene scene);

// 256 × 256 texels of 3 bytes (blue, green, red), top row first: gradients under a checker.
std::vector<uint8_t> ZuBenchTexels();

const char* ZuBenchSceneName(ZuBenchScene scene);

// Zindrel drawing one scene into its own 640 × 480 buffers, with no window.
class ZuBenchZindrel {
public:
    // threads: the device's thread count (0: one per processor).
    explicit ZuBenchZindrel(ZuBenchScene scene, uint32_t threads = 1);
    ~ZuBenchZindrel();
    ZuBenchZindrel(const ZuBenchZindrel&) = delete;
    ZuBenchZindrel& operator=(const ZuBenchZindrel&) = delete;

    // One frame: clear to blue and depth 1.0, then the scene's draws; no text, no present.
    void drawFrame();

    // The textured pixels of a fill frame: the pixels each square covers, counted square by square on a
    // cleared buffer. Every square is nearer than those before it, so each of them passes the depth test.
    uint64_t countFillPixels();

    ZuDevice* device() { return &device_; }
    const uint8_t* colorBits() const { return color_.data(); }

private:
    ZuBenchScene scene_;
    uint32_t frame_ = 0;
    std::vector<uint8_t> color_;
    std::vector<ZuBenchVertex> vertices_;
    ZuTexture* texture_ = nullptr;
    ZuVertexBuffer buffer_;
    ZuDevice device_;
};

// The fixed cost of any frame, timed alongside the scenes: one block copy of 921,600 bytes (the colour
// clear) and one fill of 307,200 16-bit values (the depth clear).
class ZuBenchLimit {
public:
    ZuBenchLimit();
    void run();

private:
    std::vector<uint8_t> source_;
    std::vector<uint8_t> color_;
    std::vector<uint16_t> depth_;
};
