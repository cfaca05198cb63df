// Fuzz target for the bitmap and PNG reader: the bytes become a file, the file a new texture or a clean
// failure, and a reload of a 1 × 1 texture that either takes the whole file or leaves the texture exactly as
// it was; every texture is drawn on two textured triangles so that the sampler reads its texels.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "raster/raster.h"

namespace {

// One file per process, so that parallel fuzzing jobs do not share it.
const std::string& inputPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/zindrel-fuzz-" + std::to_string(getpid()) +
                        ".bmp";
        std::atexit([] { std::remove(inputPath().c_str()); });
        return p;
    }();
    return path;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

ZuScreenVertex corner(int32_t x, int32_t y, float u, float v) {
    return ZuScreenVertex{x, y, 0.5f, 0x00FFFFFFu, u, v, 1.0f};
}

// A quad whose texture coordinates run over the whole image, corners included.
void drawQuad(ZuDevice* device, ZuTexture* texture) {
    if (!texture || !texture->texels || texture->infoHeader.width <= 0 || texture->infoHeader.height <= 0) {
        std::abort();
    }
    device->textures[0] = texture;
    const ZuScreenVertex a = corner(10, 10, 0.0f, 0.0f), b = corner(73, 10, 1.0f, 0.0f),
                         c = corner(10, 57, 0.0f, 1.0f), d = corner(73, 57, 1.0f, 1.0f);
    fillTexturedTriangle(device, &a, &b, &c);
    fillTexturedTriangle(device, &b, &d, &c);
    device->textures[0] = nullptr;
}

// Reloads a 1 × 1 texture from the file: on failure every field and its one texel must be as they were.
void reload(ZuDevice* device) {
    const uint8_t pixel[3] = {0x20, 0x40, 0x60};
    ZuTexture* texture = nullptr;
    if (!ZuCreateTextureFromPixels(device, 1, 1, 24, pixel, 3, &texture)) std::abort();
    unsigned char before[sizeof(ZuTexture)];
    std::memcpy(before, texture, sizeof before);
    if (!ZuReadBitmapFile(texture, inputPath().c_str(), nullptr, 0)) {
        if (std::memcmp(before, texture, sizeof before) != 0 || std::memcmp(texture->texels, pixel, 3) != 0) {
            std::abort();  // a refused reload changed the texture
        }
    }
    drawQuad(device, texture);
    ZuDestroyTexture(texture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeFile(inputPath(), data, size)) std::abort();

    ZuFuzzDevice fuzzDevice(1);  // 97 × 61: the quad fits, and a fresh device costs little
    ZuDevice* device = fuzzDevice.get();
    ZuTexture* texture = reinterpret_cast<ZuTexture*>(uintptr_t(1));
    char reason[256];
    const bool loaded = ZuCreateTextureFromFileWithReason(device, inputPath().c_str(), &texture, reason, sizeof reason);
    if (loaded) {
        drawQuad(device, texture);
        ZuDestroyTexture(texture);
    } else if (texture != nullptr) {
        std::abort();  // a failure hands back no texture
    }
    reload(device);
    return 0;
}
