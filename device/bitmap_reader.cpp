// Bitmap reader: an uncompressed 24- or 32-bit bitmap file, or a PNG file, into a texture's headers and
// top-row-first texels, decoded apart and handed over only when the whole file has been read.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "device/device.h"
#include "device/texture_image.h"
#include "platform/files.h"
#include "platform/image_file.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Where a failed read writes its reason; a null text takes none.
struct Reason {
    char* text;
    size_t size;
};

bool fail(std::FILE* file, Reason reason, const char* what) {
    if (file) std::fclose(file);
    return ZuTextureFail(reason.text, reason.size, what);
}

// Why a path cannot be opened or read as a file: a folder says so (opening one may even succeed), anything
// else gives the system's reason.
bool failToOpen(std::FILE* file, Reason reason, const char* path, int error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return fail(file, reason, "is a directory, not a file");
    return fail(file, reason, error ? std::strerror(error) : "cannot open the file");
}

bool readExactly(std::FILE* file, void* out, size_t count) { return std::fread(out, 1, count, file) == count; }

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The rest of a PNG file whose signature has been read, through the platform's PNG reader.
bool readPng(std::FILE* file, Reason reason, ZuTextureImage* image) {
    ZuPngPixels png;
    char why[256] = "";
    const ZuPngRead result = ZuDecodePng(file, ZuTextureMaxSide, &png, why, sizeof why);
    if (result == ZuPngRead::tooLarge) return fail(file, reason, ZuTextureSizeReason);
    if (result != ZuPngRead::read) return fail(file, reason, why);
    std::fclose(file);
    ZuTextureImageHeaders(image, png.width, png.height, uint16_t(png.bitsPerPixel));
    image->texels = std::move(png.pixels);
    return true;
}

// The headers, checked, then the pixel rows of a bitmap file whose first 54 bytes are in headers.
bool readBmp(std::FILE* file, Reason reason, const uint8_t* headers, ZuTextureImage* image) {
    ZuBitmapFileHeader& fh = image->fileHeader;
    fh.type = read16(headers + 0);
    fh.size = read32(headers + 2);
    fh.reserved1 = read16(headers + 6);
    fh.reserved2 = read16(headers + 8);
    fh.pixelOffset = read32(headers + 10);
    const uint8_t* info = headers + kFileHeaderBytes;
    ZuBitmapInfoHeader& ih = image->infoHeader;
    ih.size = read32(info + 0);
    ih.width = int32_t(read32(info + 4));
    ih.height = int32_t(read32(info + 8));
    ih.planes = read16(info + 12);
    ih.bitCount = read16(info + 14);
    ih.compression = read32(info + 16);
    ih.imageSize = read32(info + 20);
    ih.xPixelsPerMeter = int32_t(read32(info + 24));
    ih.yPixelsPerMeter = int32_t(read32(info + 28));
    ih.colorsUsed = read32(info + 32);
    ih.colorsImportant = read32(info + 36);

    if (fh.type != 0x4D42) return fail(file, reason, "no \"BM\" signature");
    if (ih.size < kInfoHeaderBytes) return fail(file, reason, "info header shorter than 40 bytes");
    if (ih.compression != 0) return fail(file, reason, "compressed pixels");
    if (ih.bitCount != 24 && ih.bitCount != 32) return fail(file, reason, "bit count other than 24 or 32");
    if (ih.width <= 0 || ih.height <= 0 || ih.width > ZuTextureMaxSide || ih.height > ZuTextureMaxSide) {
        return fail(file, reason, ZuTextureSizeReason);
    }
    // A 32-bit file has one 4-byte entry read after the info header; nothing uses it.
    if (ih.bitCount != 24 && !readExactly(file, image->paletteEntry, sizeof image->paletteEntry)) {
        return fail(file, reason, "file shorter than its headers");
    }

    // Sizes in 64 bits: the side limits keep every product far from overflow.
    const uint64_t rowBytes = uint64_t(ih.bitCount / 8) * uint64_t(ih.width);
    const uint64_t fileRowBytes = (rowBytes + 3) & ~uint64_t(3);
    const uint64_t height = uint64_t(ih.height);
    const uint64_t headerEnd = uint64_t(kFileHeaderBytes) + ih.size;
    if (fh.pixelOffset < headerEnd) return fail(file, reason, "pixel data offset inside the headers");
    const uint64_t pixelsEnd = uint64_t(fh.pixelOffset) + fileRowBytes * (height - 1) + rowBytes;
    if (pixelsEnd > uint64_t(LONG_MAX) || std::fseek(file, 0, SEEK_END) != 0) {
        return fail(file, reason, "cannot measure the file");
    }
    const long fileBytes = std::ftell(file);
    if (fileBytes < 0) return fail(file, reason, "cannot measure the file");
    if (uint64_t(fileBytes) < pixelsEnd) return fail(file, reason, "file shorter than its pixel rows");

    image->texels.reset(new (std::nothrow) uint8_t[rowBytes * height]);
    if (!image->texels) return fail(file, reason, "out of memory for the texels");
    // The file holds the bottom row first; memory holds the top row first.
    for (uint64_t r = 0; r < height; ++r) {
        uint8_t* row = image->texels.get() + (height - 1 - r) * rowBytes;
        const long at = long(fh.pixelOffset + r * fileRowBytes);
        if (std::fseek(file, at, SEEK_SET) != 0 || !readExactly(file, row, rowBytes)) {
            return fail(file, reason, "cannot read the pixel rows");
        }
    }
    std::fclose(file);
    return true;
}

// Reads the file at path into texture; the reason it cannot goes to stderr after the name of the call the user
// made.
bool loadBitmapFile(const char* call, ZuTexture* texture, const char* path) {
    char reason[256];
    if (ZuReadBitmapFile(texture, path, reason, sizeof reason)) return true;
    ZuTextureSayWhy(call, path && *path ? path : nullptr, reason);
    return false;
}

}  // namespace

bool ZuLoadBitmap(ZuTexture* texture) { return loadBitmapFile("ZuLoadBitmap", texture, ZuDefaultTextureFile); }

bool ZuLoadBitmapFile(ZuTexture* texture, const char* path) { return loadBitmapFile("ZuLoadBitmapFile", texture, path); }

bool ZuTextureImageFromFile(ZuTextureImage* image, const char* path, char* reasonText, size_t reasonSize) {
    const Reason reason{reasonText, reasonSize};
    if (!path || !*path) return fail(nullptr, reason, "no file name");
    std::string why;
    std::FILE* file = ZuOpenRegularFile(path, &why);  // a FIFO, a device or a socket is refused, never waited on
    if (!file) return fail(nullptr, reason, why.c_str());

    uint8_t headers[kFileHeaderBytes + kInfoHeaderBytes];
    errno = 0;
    const size_t got = std::fread(headers, 1, sizeof headers, file);
    if (got >= sizeof kPngSignature && std::memcmp(headers, kPngSignature, sizeof kPngSignature) == 0) {
        if (std::fseek(file, long(sizeof kPngSignature), SEEK_SET) != 0) {
            return fail(file, reason, "cannot read the file");
        }
        return readPng(file, reason, image);
    }
    if (got != sizeof headers) {
        if (std::ferror(file)) return failToOpen(file, reason, path, errno);
        return fail(file, reason, "file shorter than its headers");
    }
    return readBmp(file, reason, headers, image);
}

bool ZuReadBitmapFile(ZuTexture* texture, const char* path, char* reason, size_t reasonSize) {
    if (!texture) return ZuTextureFail(reason, reasonSize, "no texture");
    ZuTextureImage image;
    if (!ZuTextureImageFromFile(&image, path, reason, reasonSize)) return false;
    ZuTextureAdopt(texture, &image);
    return true;
}
