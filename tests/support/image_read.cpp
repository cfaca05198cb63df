// PNG (through libpng's row interface, which keeps the stored samples) and 24-bit BMP readers for tests.
#include "support/image_read.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The rows of a PNG file: 8-bit RGB when colour (palette, grey and alpha expanded or dropped, 16-bit
// samples cut to their high byte), or 16-bit grey samples when depth; false for anything else.
bool readPngRows(const std::string& path, bool depth, int32_t* width, int32_t* height, std::vector<uint8_t>* rows) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, so a damaged file ends in this cleanup and
    // returns false. By then the width and height may already have been written.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info), bitDepth = png_get_bit_depth(png, info);
    bool ok = true;
    if (depth) {
        // Depth files get no conversion at all: anything but 16-bit grey is refused, since scaling
        // or cutting the samples would hide real differences.
        ok = colorType == PNG_COLOR_TYPE_GRAY && bitDepth == 16;
    } else {
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
        if (bitDepth == 16) png_set_strip_16(png);
        if (bitDepth < 8) png_set_expand(png);
        // Makes libpng recompute the row size for the conversions asked for above; without it
        // png_get_rowbytes would still describe the file's own format.
        png_read_update_info(png, info);
    }
    *width = int32_t(png_get_image_width(png, info));
    *height = int32_t(png_get_image_height(png, info));
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Confirms that the conversions really gave 3 bytes a pixel, or 2 for depth: a colour image
    // 640 wide must have rows of 1920 bytes. The callers rely on this packing.
    ok = ok && rowBytes == size_t(*width) * (depth ? 2 : 3);
    if (ok) {
        rows->assign(rowBytes * size_t(*height), 0);
        for (int32_t y = 0; y < *height; ++y) png_read_row(png, &(*rows)[size_t(y) * rowBytes], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

// Built from single bytes, so neither alignment nor the host's byte order matters. The casts come
// before the shifts to keep the top byte out of an int's sign bit.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool ZuReadBmp(const std::string& path, ZuImage* image) {
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // can't be opened gives no bytes and fails the size test below.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed positions
    // read below are inside the buffer.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const uint32_t offset = le32(&bytes[10]);
    const int32_t width = int32_t(le32(&bytes[18]));
    const int32_t height = int32_t(le32(&bytes[22]));
    if (bytes[28] != 24 || width <= 0 || height == 0) return false;
    // A positive height means the bottom row is stored first, a negative one the top row.
    const bool bottomUp = height > 0;
    const int32_t rows = bottomUp ? height : -height;
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16, while width
    // 640 takes exactly 1920.
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    if (offset + rowBytes * size_t(rows) > bytes.size()) return false;
    image->width = width;
    image->height = rows;
    image->pixels.assign(size_t(width) * 3 * size_t(rows), 0);
    for (int32_t r = 0; r < rows; ++r) {
        // Turns bottom-up files over: of 4 rows, output row 0 comes from stored row 3. The copy
        // then leaves the padding out.
        const size_t stored = size_t(bottomUp ? rows - 1 - r : r);
        std::memcpy(&image->pixels[size_t(r) * size_t(width) * 3], &bytes[offset + stored * rowBytes], size_t(width) * 3);
    }
    return true;
}

bool ZuReadPng(const std::string& path, ZuImage* image) {
    std::vector<uint8_t> rgb;
    // On failure the pixels are untouched, but the image's width and height may have changed.
    if (!readPngRows(path, false, &image->width, &image->height, &rgb)) return false;
    image->pixels.resize(rgb.size());
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        image->pixels[i] = rgb[i + 2];
        image->pixels[i + 1] = rgb[i + 1];
        image->pixels[i + 2] = rgb[i];
    }
    return true;
}

bool ZuReadDepthPng(const std::string& path, int32_t* width, int32_t* height, std::vector<uint16_t>* samples) {
    std::vector<uint8_t> bytes;
    if (!readPngRows(path, true, width, height, &bytes)) return false;
    samples->resize(bytes.size() / 2);
    // PNG keeps the high byte first, so the bytes 12 34 become 0x1234.
    for (size_t i = 0; i < samples->size(); ++i) (*samples)[i] = uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return true;
}
