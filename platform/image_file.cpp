// Platform layer: PNG (through libpng, or the system's encoder on Windows) and BMP writers for screenshots.
#include "platform/image_file.h"

#ifdef ZU_HAVE_PNG
#include <png.h>
#endif
#ifdef _WIN32
#include "platform/windows/system_png.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool validImage(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    return pixels && width > 0 && height > 0 && pitch >= 0 && int64_t(pitch) >= int64_t(width) * 3;
}

void putLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putLe32(uint8_t* p, uint32_t v) {
    putLe16(p, v);
    putLe16(p + 2, v >> 16);
}

// Whether the path ends in the four characters of want (lower case), in any case.
bool endsWith(const char* path, const char* want) {
    const size_t n = std::strlen(path);
    if (n < 4) return false;
    const char* ext = path + n - 4;
    for (int i = 0; i < 4; ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != want[i]) return false;
    }
    return true;
}

}  // namespace

ZuImageFormat ZuImageFormatOf(const char* path) {
    if (path && endsWith(path, ".bmp")) return ZuImageFormat::bmp;
    if (path && endsWith(path, ".png")) return ZuImageFormat::png;
    return ZuImageFormat::unknown;
}

bool ZuCanWriteImageFormat(ZuImageFormat format) {
#if defined(ZU_HAVE_PNG) || defined(_WIN32)
    return format == ZuImageFormat::png || format == ZuImageFormat::bmp;
#else
    return format == ZuImageFormat::bmp;
#endif
}


bool ZuWritePng(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                std::string* error) {
    if (!path || !validImage(pixels, pitch, width, height)) {
        setError(error, "no image to write");
        return false;
    }
#ifdef ZU_HAVE_PNG
    return ZuReplaceFile(path, "cannot write PNG", [&](std::FILE* file, std::string* detail) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(width);
        image.height = png_uint_32(height);
        image.format = PNG_FORMAT_BGR;
        // The row stride counts 8-bit components, so it is the pitch in bytes.
        errno = 0;
        if (png_image_write_to_stdio(&image, file, 0, pixels, pitch, nullptr)) return true;
        // A failed write of the file says why better than the library's own message.
        *detail = std::ferror(file) && errno ? ZuSystemReason(errno) : image.message;
        png_image_free(&image);
        return false;
    }, error);
#elif defined(_WIN32)
    return ZuReplaceFile(path, "cannot write PNG", [&](std::FILE* file, std::string* detail) {
        return ZuWriteSystemPng(file, pixels, pitch, width, height, detail);
    }, error);
#else
    setError(error, "this build writes BMP only; give a name ending in .bmp");
    return false;
#endif
}

bool ZuWriteBmp(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                std::string* error) {
    if (!path || !validImage(pixels, pitch, width, height)) {
        setError(error, "no image to write");
        return false;
    }
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint64_t imageBytes = uint64_t(rowBytes) * uint32_t(height);
    if (imageBytes > 0x7FFFFFFF - 54) {
        setError(error, "image too large for BMP");
        return false;
    }
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    putLe32(header + 2, uint32_t(54 + imageBytes));
    putLe32(header + 10, 54);
    putLe32(header + 14, 40);
    putLe32(header + 18, uint32_t(width));
    putLe32(header + 22, uint32_t(height));  // positive: rows stored bottom first
    putLe16(header + 26, 1);
    putLe16(header + 28, 24);
    putLe32(header + 34, uint32_t(imageBytes));
    putLe32(header + 38, 2835);  // 72 dots per inch
    putLe32(header + 42, 2835);

    return ZuReplaceFile(path, "cannot write BMP file", [&](std::FILE* file, std::string*) {
        bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
        std::vector<uint8_t> row(rowBytes, 0);
        for (int32_t y = height - 1; ok && y >= 0; --y) {
            std::memcpy(row.data(), pixels + size_t(y) * size_t(pitch), size_t(width) * 3);
            ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
        }
        return ok;
    }, error);
}

bool ZuWriteImage(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  std::string* error) {
    switch (ZuImageFormatOf(path)) {
    case ZuImageFormat::bmp:
        return ZuWriteBmp(path, pixels, pitch, width, height, error);
    case ZuImageFormat::png:
        return ZuWritePng(path, pixels, pitch, width, height, error);
    case ZuImageFormat::unknown:
        break;
    }
    setError(error, std::string("the name must end in ") +
                        (ZuCanWriteImageFormat(ZuImageFormat::png) ? ".png or .bmp" : ".bmp"));
    return false;
}
