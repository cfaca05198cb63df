// Bitmap reader: an uncompressed 24- or 32-bit bitmap file into a texture's headers and top-row-first texels.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "device/device.h"
#include "platform/files.h"

namespace {

constexpr const char* kTextureFile = "QM_VOLK.bmp";
constexpr int32_t kMaxSide = 16384;  // texels per side; bounds the allocation a header can ask for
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
    if (reason.text && reason.size > 0) std::snprintf(reason.text, reason.size, "%s", what);
    return false;
}

// Why a path cannot be opened or read as a file: a folder says so (opening one may even succeed), anything
// else gives the system's reason.
bool failToOpen(std::FILE* file, Reason reason, const char* path, int error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return fail(file, reason, "is a directory, not a file");
    return fail(file, reason, error ? std::strerror(error) : "cannot open the file");
}

bool readExactly(std::FILE* file, void* out, size_t count) { return std::fread(out, 1, count, file) == count; }

}  // namespace

bool ZuLoadBitmap(ZuTexture* texture) { return ZuLoadBitmapFile(texture, kTextureFile); }

bool ZuLoadBitmapFile(ZuTexture* texture, const char* path) {
    char reason[256];
    if (ZuReadBitmapFile(texture, path, reason, sizeof reason)) return true;
    std::fprintf(stderr, "ZuLoadBitmap: %s: %s\n", path ? path : "", reason);
    return false;
}

bool ZuReadBitmapFile(ZuTexture* texture, const char* path, char* reasonText, size_t reasonSize) {
    const Reason reason{reasonText, reasonSize};
    if (!path || !*path) return fail(nullptr, reason, "no file name");
    std::string why;
    std::FILE* file = ZuOpenRegularFile(path, &why);  // a FIFO, a device or a socket is refused, never waited on
    if (!file) return fail(nullptr, reason, why.c_str());

    uint8_t headers[kFileHeaderBytes + kInfoHeaderBytes];
    errno = 0;
    if (!readExactly(file, headers, sizeof headers)) {
        if (std::ferror(file)) return failToOpen(file, reason, path, errno);
        return fail(file, reason, "file shorter than its headers");
    }
    ZuBitmapFileHeader& fh = texture->fileHeader;
    fh.type = read16(headers + 0);
    fh.size = read32(headers + 2);
    fh.reserved1 = read16(headers + 6);
    fh.reserved2 = read16(headers + 8);
    fh.pixelOffset = read32(headers + 10);
    const uint8_t* info = headers + kFileHeaderBytes;
    ZuBitmapInfoHeader& ih = texture->infoHeader;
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
    if (ih.width <= 0 || ih.height <= 0 || ih.width > kMaxSide || ih.height > kMaxSide) {
        return fail(file, reason, "width or height not in 1 to 16384");
    }
    // A 32-bit file has one 4-byte entry read after the info header; nothing uses it.
    if (ih.bitCount != 24 && !readExactly(file, texture->paletteEntry, sizeof texture->paletteEntry)) {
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

    uint8_t* texels = new (std::nothrow) uint8_t[rowBytes * height];
    if (!texels) return fail(file, reason, "out of memory for the texels");
    // The file holds the bottom row first; memory holds the top row first.
    for (uint64_t r = 0; r < height; ++r) {
        uint8_t* row = texels + (height - 1 - r) * rowBytes;
        const long at = long(fh.pixelOffset + r * fileRowBytes);
        if (std::fseek(file, at, SEEK_SET) != 0 || !readExactly(file, row, rowBytes)) {
            delete[] texels;
            return fail(file, reason, "cannot read the pixel rows");
        }
    }
    std::fclose(file);
    delete[] texture->texels;
    texture->texels = texels;
    return true;
}
