// Benchmark scenes: geometry, cameras and texture of the three scenes at any size, and Zindrel's frame of each.
#include "bench/bench_scenes.h"

#include "app/demo_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds the benchmark scenes from nothing but the scene, the frame size and a frame number, so
// runs are repeatable. ZuBenchZindrel loads a scene's vertices, camera and texture into an
// offscreen device once, then drawFrame draws and finishes one frame per call. Its vertex buffer
// points into its own vertex vector, which must stay unchanged while the device uses it.
// ZuBenchLimit does the bare memory work of a frame of the same size, for comparison, and
// ZuBenchParseSize checks the size given as text.
constexpr double kPi = 3.14159265358979323846;

// Eight camera-facing squares from z = 60 to z = 25, back to front, each two clockwise triangles, each as
// wide as the frame's aspect makes the view (at 640 × 480, h × 640 / 480 is the same double as h × 4 / 3).
std::vector<ZuBenchVertex> fillVertices(ZuBenchSize size) {
    std::vector<ZuBenchVertex> out;
    // Half of the camera's 0.7853982 (π / 4) field of view, so z × this is half the view's height
    // at depth z.
    const double tanHalfFov = std::tan(kPi / 8.0);
    for (int k = 0; k < 8; ++k) {
        const double z = 60.0 - 5.0 * k;
        // Taking 95% of the view at every depth makes all squares cover the same share of the
        // frame, 0.95 × 0.95 = 0.9025. At z = 60, h is about 23.6. Since each square is nearer
        // than the one before, none is hidden by what is already drawn.
        const float h = float(0.95 * z * tanHalfFov);
        const float w = float(double(h) * size.width / size.height);
        const float zf = float(z);
        const ZuBenchVertex topLeft{-w, h, zf, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f};
        const ZuBenchVertex topRight{w, h, zf, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f};
        const ZuBenchVertex bottomRight{w, -h, zf, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f};
        const ZuBenchVertex bottomLeft{-w, -h, zf, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f};
        // The two triangles share the diagonal from top left to bottom right.
        out.insert(out.end(), {topLeft, topRight, bottomRight, topLeft, bottomRight, bottomLeft});
    }
    return out;
}

// A cells × cells height field z = 50 + 3 sin(x/4) cos(y/4) over x in [−20a, 20a], y in [15, −15], where
// a = (width / height) / (4 / 3) widens it with the view (exactly 1 at 640 × 480, 128 cells).
std::vector<ZuBenchVertex> meshVertices(ZuBenchSize size) {
    const int cells = ZuBenchMeshCells(size);
    const double a = (double(size.width) / size.height) / (4.0 / 3.0);
    // One more point than cells per side: 128 cells need 129 × 129 points.
    const int n = cells + 1;
    std::vector<ZuBenchVertex> grid(size_t(n) * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double x = (-20.0 + 40.0 * i / cells) * a;
            const double y = 15.0 - 30.0 * j / cells;
            const double z = 50.0 + 3.0 * std::sin(x / 4.0) * std::cos(y / 4.0);
            // The partial derivatives of z; (dz/dx, dz/dy, −1) is the surface normal on the
            // camera's side. Its length is at least 1, so the divisions below are sound. A change
            // to the height formula must be repeated here.
            const double dzdx = 0.75 * std::cos(x / 4.0) * std::cos(y / 4.0);
            const double dzdy = -0.75 * std::sin(x / 4.0) * std::sin(y / 4.0);
            const double length = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0);
            grid[size_t(j) * n + i] = ZuBenchVertex{float(x),
                                                    float(y),
                                                    float(z),
                                                    float(dzdx / length),
                                                    float(dzdy / length),
                                                    float(-1.0 / length),
                                                    float(double(i) / cells),
                                                    float(double(j) / cells)};
        }
    }
    std::vector<ZuBenchVertex> out;
    // Six vertices per cell without an index buffer: 128 × 128 × 6 = 98304.
    out.reserve(size_t(cells) * cells * 6);
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const ZuBenchVertex& a = grid[size_t(j) * n + i];
            const ZuBenchVertex& b = grid[size_t(j) * n + i + 1];
            const ZuBenchVertex& c = grid[size_t(j + 1) * n + i + 1];
            const ZuBenchVertex& d = grid[size_t(j + 1) * n + i];
            // a, b, c, d run clockwise from the top left, so both triangles have the same winding
            // as the fill squares.
            out.insert(out.end(), {a, b, c, a, c, d});
        }
    }
    return out;
}

}  // namespace

// Cells per side grow with the square root of the pixel count, which keeps the triangles at
// roughly the same size in pixels. 1920 × 1080 gives 128 × √6.75, rounded to 333.
int32_t ZuBenchMeshCells(ZuBenchSize size) {
    return int32_t(std::lround(128.0 * std::sqrt(double(size.width) * size.height / 307200.0)));
}

std::vector<ZuBenchVertex> ZuBenchSceneVertices(ZuBenchScene scene, ZuBenchSize size) {
    switch (scene) {
    case ZuBenchScene::demo: {
        std::vector<ZuBenchVertex> out(24);
        static_assert(sizeof(ZuBenchVertex) == sizeof ZuDemoPyramid[0], "one vertex is eight floats");
        // Copies the table's raw bytes, so ZuBenchVertex must keep the table's float order as well
        // as its size.
        std::memcpy(out.data(), ZuDemoPyramid, sizeof ZuDemoPyramid);
        return out;
    }
    case ZuBenchScene::fill:
        return fillVertices(size);
    case ZuBenchScene::mesh:
        return meshVertices(size);
    }
    return {};
}

ZuBenchCamera ZuBenchSceneCamera(ZuBenchScene scene, ZuBenchSize size) {
    ZuBenchCamera camera;
    // The same eye, target and up as in ZuDemoApp::setUp; they must change together for the
    // benchmark to show the demo's view.
    if (scene == ZuBenchScene::demo) {
        const ZuVector3 eye{0.0f, 0.0f, -12.0f};
        const ZuVector3 target{1.0f, 2.0f, 3.0f};
        const ZuVector3 up{0.0f, 1.0f, 0.0f};
        ZuMatrixLookAt(&camera.view, &eye, &target, &up);
        camera.position = eye;
    } else {
        // The fill and mesh vertices are given in view space already, with the camera at the
        // origin looking along +z.
        ZuMatrixIdentity(&camera.view);
        camera.position = ZuVector3{0.0f, 0.0f, 0.0f};
    }
    // 640.0f / 480.0f is the demo's 1.3333334f.
    const float aspect = float(size.width) / float(size.height);
    ZuMatrixPerspectiveFov(&camera.projection, 0.7853982f, aspect, 10.0f, 110.0f);
    return camera;
}

// Computes the angle from the frame number instead of adding it up. Frame 0 gives 1.5, hence 1
// degree; frames 1 and 2 both give 2 degrees; frame 717 reaches 360 and wraps to 0.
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
    // Translation sits in elements 12 to 14, so the left factor acts first: the pyramid spins
    // about its own origin, then moves to z = 24.
    ZuMatrixMultiply(first, &rotation, &place);
    ZuMatrix offset;
    ZuMatrixIdentity(&offset);
    // The demo's starting objectPosition, as if no key had been pressed. The second copy's
    // translation becomes (10, 5, 39).
    offset.m[12] = 10.0f;
    offset.m[13] = 5.0f;
    offset.m[14] = 15.0f;
    ZuMatrixMultiply(second, first, &offset);
}

// Counts the triangles submitted, whether or not they end up visible. The demo's 24 vertices make
// 8 triangles, drawn twice; the mesh at 640 × 480 has 128 × 128 × 2 = 32768.
uint32_t ZuBenchSceneTriangles(ZuBenchScene scene, ZuBenchSize size) {
    switch (scene) {
    case ZuBenchScene::demo:
        return 2 * 8;
    case ZuBenchScene::fill:
        return 8 * 2;
    case ZuBenchScene::mesh:
        return uint32_t(ZuBenchMeshCells(size)) * uint32_t(ZuBenchMeshCells(size)) * 2;
    }
    return 0;
}

std::vector<uint8_t> ZuBenchTexels() {
    std::vector<uint8_t> texels(size_t(ZuBenchTextureSize) * ZuBenchTextureSize * 3);
    for (int y = 0; y < ZuBenchTextureSize; ++y) {
        for (int x = 0; x < ZuBenchTextureSize; ++x) {
            // A checkerboard of 32-texel squares: at x = 40, y = 10 the square indices are 1 and
            // 0, their lowest bits differ, and the texel is dark.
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

ZuBenchZindrel::ZuBenchZindrel(ZuBenchScene scene, uint32_t threads, ZuBenchSize size)
    : scene_(scene), size_(size), vertices_(ZuBenchSceneVertices(scene, size)) {
    if (!ZuDeviceInitializeOffscreenSize(&device_, size.width, size.height)) {
        std::fprintf(stderr, "zindrel benchmark: no %d x %d device (out of memory?)\n", size.width, size.height);
        std::exit(1);
    }

    const std::vector<uint8_t> texels = ZuBenchTexels();
    if (!ZuCreateTextureFromPixels(&device_, ZuBenchTextureSize, ZuBenchTextureSize, 24, texels.data(),
                                   ZuBenchTextureSize * 3, &texture_)) {
        std::abort();
    }
    device_.textures[0] = texture_;

    buffer_.byteSize = uint32_t(vertices_.size() * sizeof(ZuBenchVertex));
    // Borrowed from vertices_, which frees it; nothing may delete it through buffer_.
    buffer_.data = reinterpret_cast<uint8_t*>(vertices_.data());
    buffer_.sphereCenter = ZuVector3{0.0f, 0.0f, 0.0f};
    buffer_.sphereRadius = 0.0f;

    const ZuBenchCamera camera = ZuBenchSceneCamera(scene, size);
    device_.view = camera.view;
    device_.projection = camera.projection;
    device_.cameraPosition = camera.position;
    // Stays in force for fill and mesh; the demo sets its own world matrix before each draw.
    ZuMatrixIdentity(&device_.world);
    ZuDeviceSetVertexFormat(&device_, 0x112);
    ZuDeviceSetStreamSource(&device_, &buffer_);
    ZuDeviceSetThreads(&device_, threads);
    // The frame's clear and fills are done together by the finish at its end (on several threads).
    ZuDeviceSetDeferredFills(&device_, true);
}

ZuBenchZindrel::~ZuBenchZindrel() {
    // Emptied first so that the device never names a freed texture.
    device_.textures[0] = nullptr;
    ZuDestroyTexture(texture_);  // the device frees its own buffers
}

void ZuBenchZindrel::drawFrame() {
    ZuDeviceClear(&device_, 1.0f);
    if (scene_ == ZuBenchScene::demo) {
        ZuMatrix first, second;
        ZuBenchDemoWorld(frame_++, &first, &second);
        device_.world = first;
        // Format and stream are set again for each copy, as ZuDemoApp::renderFrame does, so the
        // same calls are timed.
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
    // Completes the deferred fills inside the timed call; otherwise their cost would fall outside
    // this frame.
    ZuDeviceFinish(&device_);
}

// Draws the squares one at a time into a cleared depth buffer, because drawn together their
// overlaps would be counted once. The total is thus the pixels filled over all eight, about
// 277,000 each at 640 × 480.
uint64_t ZuBenchZindrel::countFillPixels() {
    const size_t pixels = size_t(size_.width) * size_t(size_.height);
    uint64_t total = 0;
    for (size_t square = 0; square * 6 < vertices_.size(); ++square) {
        ZuVertexBuffer one{6 * sizeof(ZuBenchVertex), reinterpret_cast<uint8_t*>(&vertices_[square * 6]),
                           ZuVector3{0.0f, 0.0f, 0.0f}, 0.0f};
        ZuDeviceClear(&device_, 1.0f);
        ZuDeviceSetStreamSource(&device_, &one);
        ZuDeviceDraw(&device_);
        // The depth values may be read only after this, as the fills are deferred.
        ZuDeviceFinish(&device_);
        total += uint64_t(std::count_if(device_.depth16, device_.depth16 + pixels,
                                        [](uint16_t d) { return d != 65535; }));
    }
    // one no longer exists here, so the device must be pointed back at the whole scene before the
    // next draw.
    ZuDeviceSetStreamSource(&device_, &buffer_);
    return total;
}

ZuBenchLimit::ZuBenchLimit(ZuBenchSize size)
    : source_(size_t(size.width) * size_t(size.height) * 3, 0),
      color_(source_.size(), 0),
      depth_(size_t(size.width) * size_t(size.height), 0) {
    // Sets the first of each pixel's three bytes, giving one colour throughout.
    for (size_t i = 0; i < source_.size(); i += 3) source_[i] = 0xFF;
}

// Writes each colour byte and each depth value once: 921600 and 614400 bytes at 640 × 480.
void ZuBenchLimit::run() {
    std::memcpy(color_.data(), source_.data(), source_.size());
    std::fill(depth_.begin(), depth_.end(), uint16_t(65535));
}

bool ZuBenchParseSize(const std::string& text, ZuBenchSize* size, std::string* error) {
    const size_t x = text.find_first_of("xX");
    int32_t sides[2] = {0, 0};
    bool valid = x != std::string::npos;
    // Splits at the first x. In "640x480x2" the second part is "480x2", which fails the digit test
    // below.
    const std::string parts[2] = {valid ? text.substr(0, x) : text, valid ? text.substr(x + 1) : std::string()};
    for (int k = 0; k < 2 && valid; ++k) {
        // At most five digits, so the number fits int32_t; std::stol is reached only with digits,
        // as it throws on text it cannot read.
        valid = !parts[k].empty() && parts[k].size() <= 5;
        for (char c : parts[k]) valid = valid && c >= '0' && c <= '9';
        if (valid) sides[k] = int32_t(std::stol(parts[k]));
        valid = valid && sides[k] >= 1 && sides[k] <= ZuBenchMaxSide;
    }
    // *size is left as it was on failure.
    if (!valid) {
        *error = "--size needs WxH, each side a whole number from 1 to " + std::to_string(ZuBenchMaxSide) +
                 ", not \"" + text + "\"";
        return false;
    }
    *size = ZuBenchSize{sides[0], sides[1]};
    return true;
}
