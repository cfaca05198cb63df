// Fuzz target for the bitmap reader: the bytes become a file, the file a texture or a clean failure,
// and a texture is drawn on two textured triangles so that the sampler reads its texels.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!writeFile(inputPath(), data, size)) std::abort();

    ZuFuzzDevice fuzzDevice(1);  // 97 × 61: the quad fits, and a fresh device costs little
    ZuDevice* device = fuzzDevice.get();
    ZuTexture* texture = reinterpret_cast<ZuTexture*>(uintptr_t(1));
    const bool loaded = ZuCreateTextureFromFile(device, inputPath().c_str(), &texture);
    if (!loaded) {
        if (texture != nullptr) std::abort();  // a failure hands back no texture
        return 0;
    }
    if (!texture || !texture->texels || texture->infoHeader.width <= 0 || texture->infoHeader.height <= 0) {
        std::abort();
    }

    // A quad whose texture coordinates run over the whole image, corners included.
    device->textures[0] = texture;
    const ZuScreenVertex a = corner(10, 10, 0.0f, 0.0f), b = corner(73, 10, 1.0f, 0.0f),
                         c = corner(10, 57, 0.0f, 1.0f), d = corner(73, 57, 1.0f, 1.0f);
    fillTexturedTriangle(device, &a, &b, &c);
    fillTexturedTriangle(device, &b, &d, &c);
    device->textures[0] = nullptr;
    ZuDestroyTexture(texture);
    return 0;
}
