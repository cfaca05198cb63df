// Benchmark scenes: the geometry, camera and texture of the demo, fill and mesh scenes at any frame size,
// shared by every renderer the benchmarks time, and Zindrel's own frame of each scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"

enum class ZuBenchScene { demo, fill, mesh };

constexpr int32_t ZuBenchTextureSize = 256;

// The frame size of a run: 640 × 480 unless asked otherwise. At 640 × 480 every scene is exactly the
// original one; at another size the lens takes the frame's aspect, fill's squares still cover 0.95 of the
// frame each way and mesh's grid grows so that each triangle keeps about 5 pixels.
struct ZuBenchSize {
    int32_t width = 640;
    int32_t height = 480;
};

// The largest frame side the benchmarks accept (mesh at 4096 × 4096 holds 5.4 million vertices).
constexpr int32_t ZuBenchMaxSide = 4096;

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

// The vertices a scene draws at a size, in stream order; the demo's 24-vertex pyramid is drawn twice a frame.
std::vector<ZuBenchVertex> ZuBenchSceneVertices(ZuBenchScene scene, ZuBenchSize size);

// The view, the projection (the demo's lens, of aspect width / height, for every scene) and the camera
// position of a scene.
ZuBenchCamera ZuBenchSceneCamera(ZuBenchScene scene, ZuBenchSize size);

// The world matrices of the demo's two copies for frame f = 0, 1, 2, …
void ZuBenchDemoWorld(uint32_t frame, ZuMatrix* first, ZuMatrix* second);

// The cells along each side of mesh's grid: round(128 × sqrt(width × height / 307,200)), 128 at 640 × 480.
int32_t ZuBenchMeshCells(ZuBenchSize size);

// Triangles submitted per frame: 16 for demo, 16 for fill, 2 × cells² for mesh (32,768 at 640 × 480).
uint32_t ZuBenchSceneTriangles(ZuBenchScene scene, ZuBenchSize size);

// 256 × 256 texels of 3 bytes (blue, green, red), top row first: gradients under a checker.
std::vector<uint8_t> ZuBenchTexels();

const char* ZuBenchSceneName(ZuBenchScene scene);

// Zindrel drawing one scene on an off-screen device of the run's size (its own buffers, no window).
class ZuBenchZindrel {
public:
    // threads: the device's thread count (0: one per processor).
    explicit ZuBenchZindrel(ZuBenchScene scene, uint32_t threads = 1, ZuBenchSize size = ZuBenchSize());
    ~ZuBenchZindrel();
    ZuBenchZindrel(const ZuBenchZindrel&) = delete;
    ZuBenchZindrel& operator=(const ZuBenchZindrel&) = delete;

    // One frame: clear to blue and depth 1.0, then the scene's draws, with the fills deferred and finished at
    // the end, so the frame's pixels are all in the buffers when it returns; no text, no present.
    void drawFrame();

    // The textured pixels of a fill frame: the pixels each square covers, counted square by square on a
    // cleared buffer. Every square is nearer than those before it, so each of them passes the depth test.
    uint64_t countFillPixels();

    ZuDevice* device() { return &device_; }
    const uint8_t* colorBits() const { return device_.colorBits; }

private:
    ZuBenchScene scene_;
    ZuBenchSize size_;
    uint32_t frame_ = 0;
    std::vector<ZuBenchVertex> vertices_;
    ZuTexture* texture_ = nullptr;
    ZuVertexBuffer buffer_;
    ZuDevice device_;
};

// The fixed cost of any frame, timed alongside the scenes: one block copy of 3 × width × height bytes (the
// colour clear; 921,600 at 640 × 480) and one fill of width × height 16-bit values (the depth clear).
class ZuBenchLimit {
public:
    explicit ZuBenchLimit(ZuBenchSize size = ZuBenchSize());
    void run();

    size_t bytes() const { return source_.size() + 2 * depth_.size(); }

private:
    std::vector<uint8_t> source_;
    std::vector<uint8_t> color_;
    std::vector<uint16_t> depth_;
};

// Reads "WxH" (W and H whole numbers from 1 to ZuBenchMaxSide, an x between them) into size. False with
// the reason in error otherwise.
bool ZuBenchParseSize(const std::string& text, ZuBenchSize* size, std::string* error);
