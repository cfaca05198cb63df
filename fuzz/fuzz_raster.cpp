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

// The depth buffer starts about half way, so that tests both pass and fail; every byte is 0x80, so a
// memset lays it.
constexpr uint32_t kDepthStart16 = 0x8080;
constexpr uint32_t kDepthStart32 = 0x80808080u;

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

// A finding: stop the way a sanitizer would, so that the fuzzer keeps the input.
void require(bool condition) {
    if (!condition) std::abort();
}

void resetBuffers(ZuDevice* device, std::vector<uint8_t>& color) {
    std::memset(color.data(), 0, color.size());
    const size_t count = size_t(device->width) * size_t(device->height);
    if (device->depthIs32) {
        std::memset(device->depth32, 0x80, count * sizeof(uint32_t));
    } else {
        std::memset(device->depth16, 0x80, count * sizeof(uint16_t));
    }
}

// True when count values from p all equal value; memcmp keeps the check cheap under instrumentation.
template <typename T>
bool allEqual(const T* p, size_t count, T value) {
    static std::vector<T> row;
    if (row.size() < count || (!row.empty() && row[0] != value)) row.assign(std::max(count, row.size()), value);
    return count == 0 || std::memcmp(p, row.data(), count * sizeof(T)) == 0;
}

template <typename T>
void checkDepthRow(const T* row, const Box& box, int32_t width, bool rowInBox, bool depthMayChange, T start) {
    if (!rowInBox || !depthMayChange) {
        require(allEqual(row, size_t(width), start));
        return;
    }
    require(allEqual(row, size_t(box.left), start));
    require(allEqual(row + box.right + 1, size_t(width - 1 - box.right), start));
    for (int32_t x = box.left; x <= box.right; ++x) require(row[x] <= start);
}

// Pixels outside the box keep colour 0 and the starting depth; inside, depth never grows. Gouraud
// triangles leave the depth buffer alone.
void checkBuffers(ZuDevice* device, const std::vector<uint8_t>& color, const Box& box, bool depthMayChange) {
    const size_t width = size_t(device->width);
    for (int32_t y = 0; y < device->height; ++y) {
        const bool rowInBox = y >= box.top && y <= box.bottom && box.left <= box.right;
        const uint8_t* p = color.data() + size_t(y) * size_t(device->pitch);
        if (rowInBox) {
            require(allEqual(p, 3 * size_t(box.left), uint8_t(0)));
            require(allEqual(p + 3 * size_t(box.right + 1), 3 * (width - 1 - size_t(box.right)), uint8_t(0)));
        } else {
            require(allEqual(p, 3 * width, uint8_t(0)));
        }
        if (device->depthIs32) {
            checkDepthRow(device->depth32 + size_t(y) * width, box, device->width, rowInBox, depthMayChange,
                          kDepthStart32);
        } else {
            checkDepthRow(device->depth16 + size_t(y) * width, box, device->width, rowInBox, depthMayChange,
                          uint16_t(kDepthStart16));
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
        require(fuzzDevice.paddingUntouched());
    }
    if (!(mode & 2)) {
        ZuFuzzBindTextures(device, textureMask);
        resetBuffers(device, fuzzDevice.color());
        fillTexturedTriangle(device, &v[0], &v[1], &v[2]);
        checkBuffers(device, fuzzDevice.color(), box, true);
        require(fuzzDevice.paddingUntouched());
        // The sampler on its own, with any coordinates.
        for (const ZuTexture* texture : device->textures) {
            if (!texture) continue;
            for (const ZuScreenVertex& p : v) fetchTexel(texture, p.uOverW, p.vOverW);
        }
        for (ZuTexture*& slot : device->textures) slot = nullptr;
    }
    return 0;
}
