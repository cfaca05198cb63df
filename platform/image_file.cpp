// Platform layer: PNG (through libpng, or the system's encoder on Windows) and BMP writers for screenshots,
// and the PNG reader for textures (through libpng).
#include "platform/image_file.h"

#ifdef ZU_HAVE_PNG
#include <png.h>

#include <csetjmp>
#endif
#ifdef _WIN32
#include "platform/windows/system_png.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The reader's form: "what: detail" into a buffer of the caller's.
void setReason(char* error, size_t errorSize, const char* what, const char* detail) {
    if (error && errorSize > 0) std::snprintf(error, errorSize, "%s%s%s", what, detail ? ": " : "", detail ? detail : "");
}

bool validImage(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    // Comparing in 64 bits keeps width * 3 from overflowing. A passing image has width * 3 no
    // greater than the 32-bit pitch, which the row arithmetic in ZuWriteBmp relies on.
    return pixels && width > 0 && height > 0 && pitch >= 0 && int64_t(pitch) >= int64_t(width) * 3;
}

void putLe16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putLe32(uint8_t* p, uint32_t v) {
    // putLe16 stores just the low 16 bits, so v needs no mask: 0x01020304 becomes 04 03 02 01.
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

#ifdef ZU_HAVE_PNG
namespace {

// What the reader's error handler leaves behind: libpng jumps back to the setjmp in readPngRows.
struct PngFailure {
    char message[160];
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

// Warnings (a damaged ancillary chunk, an odd profile) change nothing that is read; a library prints none.
void onPngWarning(png_structp, png_const_charp) {}

// The rows being read, outside the frame that libpng may jump out of, so that nothing there needs a
// destructor and everything made is freed by the caller whichever way the read ends.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    uint8_t* pixels = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    bool tooLarge = false;
};

// Reads the header, sets the conversions and reads every row; false when libpng refused the file.
bool readPngRows(PngRead* read, std::FILE* file, png_uint_32 maxSide) {
    if (setjmp(png_jmpbuf(read->png))) return false;
    png_init_io(read->png, file);
    png_set_sig_bytes(read->png, 8);
    png_read_info(read->png, read->info);
    read->width = png_get_image_width(read->png, read->info);
    read->height = png_get_image_height(read->png, read->info);
    if (read->width < 1 || read->height < 1 || read->width > maxSide || read->height > maxSide) {
        read->tooLarge = true;
        return false;
    }
    png_set_expand(read->png);    // palette to its colours, small grey samples to 8 bits, a transparent colour to alpha
    png_set_scale_16(read->png);  // 16-bit samples rounded to 8
    png_set_gray_to_rgb(read->png);
    png_set_bgr(read->png);
    png_set_interlace_handling(read->png);
    png_read_update_info(read->png, read->info);
    read->channels = png_get_channels(read->png, read->info);
    const size_t rowBytes = size_t(read->width) * size_t(read->channels);
    if ((read->channels != 3 && read->channels != 4) || png_get_rowbytes(read->png, read->info) != rowBytes) {
        png_error(read->png, "unexpected pixel layout after conversion");
    }
    read->pixels = new (std::nothrow) uint8_t[rowBytes * read->height];
    read->rows = new (std::nothrow) png_bytep[read->height];
    if (!read->pixels || !read->rows) png_error(read->png, "out of memory for the pixels");
    for (png_uint_32 y = 0; y < read->height; ++y) read->rows[y] = read->pixels + size_t(y) * rowBytes;
    png_read_image(read->png, read->rows);
    png_read_end(read->png, nullptr);
    return true;
}

}  // namespace
#endif

ZuPngRead ZuDecodePng(std::FILE* file, int32_t maxSide, ZuPngPixels* out, char* error, size_t errorSize) {
#ifdef ZU_HAVE_PNG
    PngFailure failure{};
    PngRead read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    if (read.png) read.info = png_create_info_struct(read.png);
    if (!read.png || !read.info) {
        png_destroy_read_struct(&read.png, &read.info, nullptr);
        setReason(error, errorSize, "cannot read PNG", "out of memory");
        return ZuPngRead::failed;
    }
    const bool ok = readPngRows(&read, file, png_uint_32(maxSide > 0 ? maxSide : 0));
    png_destroy_read_struct(&read.png, &read.info, nullptr);
    delete[] read.rows;
    std::unique_ptr<uint8_t[]> pixels(read.pixels);
    if (read.tooLarge) return ZuPngRead::tooLarge;
    if (!ok) {
        setReason(error, errorSize, "cannot read PNG", failure.message);
        return ZuPngRead::failed;
    }
    out->width = int32_t(read.width);
    out->height = int32_t(read.height);
    out->bitsPerPixel = uint32_t(read.channels) * 8;
    out->pixels = std::move(pixels);
    return ZuPngRead::read;
#else
    (void)file;
    (void)maxSide;
    (void)out;
    setReason(error, errorSize, "PNG files are not read in this build", nullptr);
    return ZuPngRead::failed;
#endif
}
