// Benchmark scenes: geometry, cameras and texture of the three scenes, and Zindrel's frame of each.
#include "bench/bench_scenes.h"

#include "app/demo_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kGridCells = 128;


// Eight camera-facing squares from z = 60 to z = 25, back to front, each two clockwise triangles.
std::vector<ZuBenchVertex> fillVertices() {
    std::vector<ZuBenchVertex> out;
    const double tanHalfFov = std::tan(kPi / 8.0);
    for (int k = 0; k < 8; ++k) {
        const double z = 60.0 - 5.0 * k;
        const float h = float(0.95 * z * tanHalfFov);
        const float w = float(double(h) * 4.0 / 3.0);
        const float zf = float(z);
        const ZuBenchVertex topLeft{-w, h, zf, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f};
        const ZuBenchVertex topRight{w, h, zf, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f};
        const ZuBenchVertex bottomRight{w, -h, zf, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f};
        const ZuBenchVertex bottomLeft{-w, -h, zf, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f};
        out.insert(out.end(), {topLeft, topRight, bottomRight, topLeft, bottomRight, bottomLeft});
    }
    return out;
}

// A 128 × 128-cell height field z = 50 + 3 sin(x/4) cos(y/4) over x in [−20, 20], y in [15, −15].
std::vector<ZuBenchVertex> meshVertices() {
    const int n = kGridCells + 1;
    std::vector<ZuBenchVertex> grid(size_t(n) * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double x = -20.0 + 40.0 * i / kGridCells;
            const double y = 15.0 - 30.0 * j / kGridCells;
            const double z = 50.0 + 3.0 * std::sin(x / 4.0) * std::cos(y / 4.0);
            const double dzdx = 0.75 * std::cos(x / 4.0) * std::cos(y / 4.0);
            const double dzdy = -0.75 * std::sin(x / 4.0) * std::sin(y / 4.0);
            const double length = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0);
            grid[size_t(j) * n + i] = ZuBenchVertex{float(x),
                                                    float(y),
                                                    float(z),
                                                    float(dzdx / length),
                                                    float(dzdy / length),
                                                    float(-1.0 / length),
                                                    float(double(i) / kGridCells),
                                                    float(double(j) / kGridCells)};
        }
    }
    std::vector<ZuBenchVertex> out;
    out.reserve(size_t(kGridCells) * kGridCells * 6);
    for (int j = 0; j < kGridCells; ++j) {
        for (int i = 0; i < kGridCells; ++i) {
            const ZuBenchVertex& a = grid[size_t(j) * n + i];
            const ZuBenchVertex& b = grid[size_t(j) * n + i + 1];
            const ZuBenchVertex& c = grid[size_t(j + 1) * n + i + 1];
            const ZuBenchVertex& d = grid[size_t(j + 1) * n + i];
            out.insert(out.end(), {a, b, c, a, c, d});
        }
    }
    return out;
}

}  // namespace

std::vector<ZuBenchVertex> ZuBenchSceneVertices(ZuBenchScene scene) {
    switch (scene) {
    case ZuBenchScene::demo: {
        std::vector<ZuBenchVertex> out(24);
        static_assert(sizeof(ZuBenchVertex) == sizeof ZuDemoPyramid[0], "one vertex is eight floats");
        std::memcpy(out.data(), ZuDemoPyramid, sizeof ZuDemoPyramid);
        return out;
    }
    case ZuBenchScene::fill:
        return fillVertices();
    case ZuBenchScene::mesh:
        return meshVertices();
    }
    return {};
}

ZuBenchCamera ZuBenchSceneCamera(ZuBenchScene scene) {
    ZuBenchCamera camera;
    if (scene == ZuBenchScene::demo) {
        const ZuVector3 eye{0.0f, 0.0f, -12.0f};
        const ZuVector3 target{1.0f, 2.0f, 3.0f};
        const ZuVector3 up{0.0f, 1.0f, 0.0f};
        ZuMatrixLookAt(&camera.view, &eye, &target, &up);
        camera.position = eye;
    } else {
        ZuMatrixIdentity(&camera.view);
        camera.position = ZuVector3{0.0f, 0.0f, 0.0f};
    }
    ZuMatrixPerspectiveFov(&camera.projection, 0.7853982f, 1.3333334f, 10.0f, 110.0f);
    return camera;
}

void ZuBenchDemoWorld(uint32_t frame, ZuMatrix* first, ZuMatrix* second) {
    // The demo's spin: the angle starts at 1 and grows by a half per frame; the matrix takes whole degrees.
    const float angle = float(1.0 + 0.5 * (double(frame) + 1.0));
    const int32_t degrees = int32_t(angle) % 360;
    const float radians = float(double(degrees) * 0.017453293005625408);
    ZuMatrix rotation;
    ZuMatrixRotationX(&rotation, radians);
    ZuMatrix place;
    ZuMatrixIdentity(&place);
    place.m[14] = 24.0f;
    ZuMatrixMultiply(first, &rotation, &place);
    ZuMatrix offset;
    ZuMatrixIdentity(&offset);
    offset.m[12] = 10.0f;
    offset.m[13] = 5.0f;
    offset.m[14] = 15.0f;
    ZuMatrixMultiply(second, first, &offset);
}

uint32_t ZuBenchSceneTriangles(ZuBenchScene scene) {
    switch (scene) {
    case ZuBenchScene::demo:
        return 2 * 8;
    case ZuBenchScene::fill:
        return 8 * 2;
    case ZuBenchScene::mesh:
        return kGridCells * kGridCells * 2;
    }
    return 0;
}

std::vector<uint8_t> ZuBenchTexels() {
    std::vector<uint8_t> texels(size_t(ZuBenchTextureSize) * ZuBenchTextureSize * 3);
    for (int y = 0; y < ZuBenchTextureSize; ++y) {
        for (int x = 0; x < ZuBenchTextureSize; ++x) {
            const bool dark = ((x >> 5) ^ (y >> 5)) & 1;
            uint8_t* t = &texels[(size_t(y) * ZuBenchTextureSize + x) * 3];
            t[0] = uint8_t(dark ? 64 : 224);  // blue
            t[1] = uint8_t(y);                // green grows downward
            t[2] = uint8_t(x);                // red grows to the right
        }
    }
    return texels;
}

const char* ZuBenchSceneName(ZuBenchScene scene) {
    switch (scene) {
    case ZuBenchScene::demo:
        return "demo";
    case ZuBenchScene::fill:
        return "fill";
    case ZuBenchScene::mesh:
        return "mesh";
    }
    return "";
}

ZuBenchZindrel::ZuBenchZindrel(ZuBenchScene scene, uint32_t threads)
    : scene_(scene),
      color_(size_t(ZuBenchWidth) * ZuBenchHeight * 3, 0),
      vertices_(ZuBenchSceneVertices(scene)) {
    device_.width = ZuBenchWidth;
    device_.height = ZuBenchHeight;
    device_.pitch = ZuBenchWidth * 3;
    device_.colorBits = color_.data();
    ZuDeviceCreateDepthBuffer(&device_);
    ZuDeviceSetDefaultState(&device_);

    const std::vector<uint8_t> texels = ZuBenchTexels();
    if (!ZuCreateTextureFromPixels(&device_, ZuBenchTextureSize, ZuBenchTextureSize, 24, texels.data(),
                                   ZuBenchTextureSize * 3, &texture_)) {
        std::abort();
    }
    device_.textures[0] = texture_;

    buffer_.byteSize = uint32_t(vertices_.size() * sizeof(ZuBenchVertex));
    buffer_.data = reinterpret_cast<uint8_t*>(vertices_.data());
    buffer_.sphereCenter = ZuVector3{0.0f, 0.0f, 0.0f};
    buffer_.sphereRadius = 0.0f;

    const ZuBenchCamera camera = ZuBenchSceneCamera(scene);
    device_.view = camera.view;
    device_.projection = camera.projection;
    device_.cameraPosition = camera.position;
    ZuMatrixIdentity(&device_.world);
    ZuDeviceSetVertexFormat(&device_, 0x112);
    ZuDeviceSetStreamSource(&device_, &buffer_);
    ZuDeviceSetThreads(&device_, threads);
}

ZuBenchZindrel::~ZuBenchZindrel() {
    device_.textures[0] = nullptr;
    ZuDestroyTexture(texture_);
    device_.colorBits = nullptr;  // the vector owns the pixels; the device frees its depth buffer
}

void ZuBenchZindrel::drawFrame() {
    ZuDeviceClear(&device_, 1.0f);
    if (scene_ == ZuBenchScene::demo) {
        ZuMatrix first, second;
        ZuBenchDemoWorld(frame_++, &first, &second);
        device_.world = first;
        ZuDeviceSetVertexFormat(&device_, 0x112);
        ZuDeviceSetStreamSource(&device_, &buffer_);
        ZuDeviceDraw(&device_);
        device_.world = second;
        ZuDeviceSetVertexFormat(&device_, 0x112);
        ZuDeviceSetStreamSource(&device_, &buffer_);
        ZuDeviceDraw(&device_);
    } else {
        ZuDeviceDraw(&device_);
    }
}

uint64_t ZuBenchZindrel::countFillPixels() {
    const size_t pixels = size_t(ZuBenchWidth) * ZuBenchHeight;
    uint64_t total = 0;
    for (size_t square = 0; square * 6 < vertices_.size(); ++square) {
        ZuVertexBuffer one{6 * sizeof(ZuBenchVertex), reinterpret_cast<uint8_t*>(&vertices_[square * 6]),
                           ZuVector3{0.0f, 0.0f, 0.0f}, 0.0f};
        ZuDeviceClear(&device_, 1.0f);
        ZuDeviceSetStreamSource(&device_, &one);
        ZuDeviceDraw(&device_);
        total += uint64_t(std::count_if(device_.depth16, device_.depth16 + pixels,
                                        [](uint16_t d) { return d != 65535; }));
    }
    ZuDeviceSetStreamSource(&device_, &buffer_);
    return total;
}

ZuBenchLimit::ZuBenchLimit()
    : source_(size_t(ZuBenchWidth) * ZuBenchHeight * 3, 0),
      color_(source_.size(), 0),
      depth_(size_t(ZuBenchWidth) * ZuBenchHeight, 0) {
    for (size_t i = 0; i < source_.size(); i += 3) source_[i] = 0xFF;
}

void ZuBenchLimit::run() {
    std::memcpy(color_.data(), source_.data(), source_.size());
    std::fill(depth_.begin(), depth_.end(), uint16_t(65535));
}
