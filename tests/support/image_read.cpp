// PNG (through libpng) and 24-bit BMP readers for tests.
#include "support/image_read.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

bool ZuReadPng(const std::string& path, ZuImage* image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_BGR;
    image->width = int32_t(png.width);
    image->height = int32_t(png.height);
    image->pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool ZuReadBmp(const std::string& path, ZuImage* image) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const uint32_t offset = le32(&bytes[10]);
    const int32_t width = int32_t(le32(&bytes[18]));
    const int32_t height = int32_t(le32(&bytes[22]));
    if (bytes[28] != 24 || width <= 0 || height == 0) return false;
    const bool bottomUp = height > 0;
    const int32_t rows = bottomUp ? height : -height;
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    if (offset + rowBytes * size_t(rows) > bytes.size()) return false;
    image->width = width;
    image->height = rows;
    image->pixels.assign(size_t(width) * 3 * size_t(rows), 0);
    for (int32_t r = 0; r < rows; ++r) {
        const size_t stored = size_t(bottomUp ? rows - 1 - r : r);
        std::memcpy(&image->pixels[size_t(r) * size_t(width) * 3], &bytes[offset + stored * rowBytes], size_t(width) * 3);
    }
    return true;
}
