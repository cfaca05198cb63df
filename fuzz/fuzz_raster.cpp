// Fuzz target for the rasterizers: three screen vertices with any fields, straight into both fill
// routines, on a device whose buffers are checked afterwards for writes outside the triangle's box.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "raster/raster.h"

namespace {

// The far value the depth buffer starts from in this target: half way, so that tests both pass and fail.
constexpr uint32_t kDepthStart16 = 0x8000;
constexpr uint32_t kDepthStart32 = 0x80000000u;

struct Box {
    int32_t left, top, right, bottom;  // inclusive, clipped to the screen; empty when left > right
};

Box boxOf(const ZuScreenVertex* v, const ZuDevice* device) {
    Box box;
    box.left = std::max(std::min({v[0].x, v[1].x, v[2].x}), 0);
    box.right = std::min(std::max({v[0].x, v[1].x, v[2].x}), device->width - 1);
    box.top = std::max(std::min({v[0].y, v[1].y, v[2].y}), 0);
    box.bottom = std::min(std::max({v[0].y, v[1].y, v[2].y}), device->height - 1);
    if (box.top > box.bottom) box.left = box.right + 1;
    return box;
}

bool inside(const Box& box, int32_t x, int32_t y) {
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// A finding: stop the way a sanitizer would, so that the fuzzer keeps the input.
void require(bool condition) {
    if (!condition) std::abort();
}

void resetBuffers(ZuDevice* device, std::vector<uint8_t>& color) {
    std::memset(color.data(), 0, color.size());
    const size_t count = size_t(device->width) * size_t(device->height);
    if (device->depthIs32) {
        std::fill(device->depth32, device->depth32 + count, kDepthStart32);
    } else {
        std::fill(device->depth16, device->depth16 + count, uint16_t(kDepthStart16));
    }
}

// Pixels outside the box keep colour 0 and the starting depth; inside, depth never grows. Gouraud
// triangles leave the depth buffer alone.
void checkBuffers(ZuDevice* device, const std::vector<uint8_t>& color, const Box& box, bool depthMayChange) {
    for (int32_t y = 0; y < device->height; ++y) {
        for (int32_t x = 0; x < device->width; ++x) {
            const size_t i = size_t(y) * size_t(device->width) + size_t(x);
            const uint32_t depth = device->depthIs32 ? device->depth32[i] : device->depth16[i];
            const uint32_t start = device->depthIs32 ? kDepthStart32 : kDepthStart16;
            if (inside(box, x, y)) {
                require(depthMayChange ? depth <= start : depth == start);
            } else {
                const uint8_t* p = color.data() + size_t(y) * size_t(device->pitch) + 3 * size_t(x);
                require(p[0] == 0 && p[1] == 0 && p[2] == 0 && depth == start);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZuFuzzReader in(data, size);
    ZuScreenVertex v[3];
    for (ZuScreenVertex& p : v) {
        p.x = in.i32();
        p.y = in.i32();
        p.z = in.f32();
        p.color = in.u32();
        p.uOverW = in.f32();
        p.vOverW = in.f32();
        p.oneOverW = in.f32();
    }
    // Bit 0: no Gouraud fill, bit 1: no textured fill, bit 2: 32-bit depth, bits 3-4: the screen size.
    const uint8_t mode = in.u8();
    const uint8_t textureMask = in.u8();

    ZuFuzzDevice fuzzDevice((mode >> 3 & 3) ^ 1);  // 0 picks the quick 97 × 61 screen, 1 the demo's
    ZuDevice* device = fuzzDevice.get();
    device->depthIs32 = (mode & 4) ? 1 : 0;
    device->depthMax = device->depthIs32 ? 0xFFFFFFFFu : 65535u;
    const Box box = boxOf(v, device);

    if (!(mode & 1)) {
        resetBuffers(device, fuzzDevice.color());
        fillGouraudTriangle(device, &v[0], &v[1], &v[2]);
        checkBuffers(device, fuzzDevice.color(), box, false);
    }
    if (!(mode & 2)) {
        ZuFuzzBindTextures(device, textureMask);
        resetBuffers(device, fuzzDevice.color());
        fillTexturedTriangle(device, &v[0], &v[1], &v[2]);
        checkBuffers(device, fuzzDevice.color(), box, true);
        for (ZuTexture*& slot : device->textures) slot = nullptr;
    }
    return 0;
}
