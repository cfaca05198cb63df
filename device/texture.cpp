// Textures: creation from a bitmap or PNG file or from pixels in memory, and destruction; the device's
// slots only refer to them.
#include <cstdio>
#include <cstring>
#include <new>

#include "device/device.h"
#include "device/texture_image.h"

namespace {

constexpr uint32_t kBitmapHeadersBytes = 54;  // the file header and a 40-byte info header

// Makes the record from a decoded image and hands it out; on any failure hands out null, having made nothing.
template <typename Decode>
bool createTexture(ZuDevice* device, ZuTexture** texture, Decode decode) {
    // With no place to put the result nothing is decoded; otherwise the caller's pointer is nulled
    // first, so every later failure leaves it null.
    if (!texture) return false;
    *texture = nullptr;
    // The image owns its texels until they are adopted, so each early return below frees them.
    ZuTextureImage image;
    if (!decode(&image)) return false;
    ZuTexture* created = new (std::nothrow) ZuTexture;
    if (!created) return false;
    created->targetBits = device ? device->colorBits : nullptr;
    created->texelBytes = 3;
    // ZuTextureAdopt deletes the texels the record already holds, so a new record must start with
    // null here.
    created->texels = nullptr;
    ZuTextureAdopt(created, &image);
    *texture = created;
    return true;
}

// Copies rows of width × bitsPerPixel / 8 bytes, pitch bytes apart, top row first, into image.
bool imageFromPixels(ZuTextureImage* image, int32_t width, int32_t height, uint32_t bitsPerPixel,
                     const uint8_t* pixels, int32_t pitch, char* reason, size_t reasonSize) {
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        return ZuTextureFail(reason, reasonSize, "bits per pixel other than 24 or 32");
    }
    // The bound on the sides also keeps the sizes below from overflowing: at most 16384 × 4 bytes
    // a row and 16384 rows, which is 2^30 bytes.
    if (width <= 0 || height <= 0 || width > ZuTextureMaxSide || height > ZuTextureMaxSide) {
        return ZuTextureFail(reason, reasonSize, ZuTextureSizeReason);
    }
    if (!pixels) return ZuTextureFail(reason, reasonSize, "no pixels");
    const size_t rowBytes = size_t(width) * (bitsPerPixel / 8);
    // The sign is tested before the cast, since a negative pitch turned into size_t would be huge
    // and pass as long enough.
    if (pitch < 0 || size_t(pitch) < rowBytes) {
        return ZuTextureFail(reason, reasonSize, "pitch shorter than a row of pixels");
    }
    image->texels.reset(new (std::nothrow) uint8_t[rowBytes * size_t(height)]);
    if (!image->texels) return ZuTextureFail(reason, reasonSize, "out of memory for the texels");
    // Rows are packed without the source's padding. With 3 pixels of 24 bits and a pitch of 12,
    // rowBytes is 9, so row 1 is read at byte 12 and written at byte 9.
    for (int32_t r = 0; r < height; ++r) {
        std::memcpy(image->texels.get() + size_t(r) * rowBytes, pixels + size_t(r) * size_t(pitch), rowBytes);
    }
    ZuTextureImageHeaders(image, width, height, uint16_t(bitsPerPixel));
    return true;
}

}  // namespace

// The constant false lets a caller refuse and give the reason in one return statement. A reason
// longer than the buffer is cut and still terminated; a null or zero-sized buffer is left alone.
bool ZuTextureFail(char* reason, size_t reasonSize, const char* what) {
    if (reason && reasonSize > 0) std::snprintf(reason, reasonSize, "%s", what);
    return false;
}

void ZuTextureSayWhy(const char* call, const char* path, const char* reason) {
    if (path) {
        std::fprintf(stderr, "%s: %s: %s\n", call, path, reason);
    } else {
        std::fprintf(stderr, "%s: %s\n", call, reason);
    }
}

void ZuTextureImageHeaders(ZuTextureImage* image, int32_t width, int32_t height, uint16_t bitCount) {
    // Rounds the row up to a multiple of 4: 5 pixels of 24 bits take 15 bytes, and (15 + 3) & ~3
    // gives 16. This is the row length in a file; the texels in memory stay packed at 15, so the
    // header's pixel size must not be used to walk them.
    const uint32_t fileRowBytes = (uint32_t(width) * (bitCount / 8u) + 3u) & ~3u;
    const uint32_t pixelBytes = fileRowBytes * uint32_t(height);
    image->fileHeader = ZuBitmapFileHeader{0x4D42, kBitmapHeadersBytes + pixelBytes, 0, 0, kBitmapHeadersBytes};
    image->infoHeader = ZuBitmapInfoHeader{40, width, height, 1, bitCount, 0, pixelBytes, 0, 0, 0, 0};
    std::memset(image->paletteEntry, 0, sizeof image->paletteEntry);
}

// Nothing here can be refused, so callers decode and check the image completely before the call.
// The waiting fills must be finished before the old texels are deleted, or they would read freed
// memory.
void ZuTextureAdopt(ZuTexture* texture, ZuTextureImage* image) {
    ZuFinishFillsReading(texture);  // waiting fills sample the texels it had
    texture->fileHeader = image->fileHeader;
    texture->infoHeader = image->infoHeader;
    std::memcpy(texture->paletteEntry, image->paletteEntry, sizeof texture->paletteEntry);
    delete[] texture->texels;
    // release hands ownership to the record and empties the image, so the image's destructor does
    // not free the texels as well.
    texture->texels = image->texels.release();
}

namespace {

// A texture from the file at path; the reason for none goes to stderr after the name of the call the user made.
bool createFromFile(const char* call, ZuDevice* device, const char* path, ZuTexture** texture) {
    char reason[256];
    if (ZuCreateTextureFromFileWithReason(device, path, texture, reason, sizeof reason)) return true;
    // An empty path is passed on as null, so the message leaves the path out instead of printing a
    // blank between colons.
    ZuTextureSayWhy(call, path && *path ? path : nullptr, reason);
    return false;
}

}  // namespace

bool ZuCreateTexture(ZuDevice* device, ZuTexture** texture) {
    return createFromFile("ZuCreateTexture", device, ZuDefaultTextureFile, texture);
}

bool ZuCreateTextureFromFile(ZuDevice* device, const char* path, ZuTexture** texture) {
    return createFromFile("ZuCreateTextureFromFile", device, path, texture);
}

bool ZuCreateTextureFromFileWithReason(ZuDevice* device, const char* path, ZuTexture** texture, char* reason,
                                        size_t reasonSize) {
    if (!texture) return ZuTextureFail(reason, reasonSize, "no place for the texture");
    // The lambda carries the path and the reason buffer into createTexture, which knows only that
    // decode fills an image or returns false; files and pixels in memory thus share the same
    // creation steps.
    return createTexture(device, texture, [&](ZuTextureImage* image) {
        return ZuTextureImageFromFile(image, path, reason, reasonSize);
    });
}

bool ZuCreateTextureFromPixels(ZuDevice* device, int32_t width, int32_t height, uint32_t bitsPerPixel,
                               const uint8_t* pixels, int32_t pitch, ZuTexture** texture) {
    char reason[256];
    if (ZuCreateTextureFromPixelsWithReason(device, width, height, bitsPerPixel, pixels, pitch, texture, reason,
                                            sizeof reason)) {
        return true;
    }
    ZuTextureSayWhy("ZuCreateTextureFromPixels", nullptr, reason);
    return false;
}

bool ZuCreateTextureFromPixelsWithReason(ZuDevice* device, int32_t width, int32_t height, uint32_t bitsPerPixel,
                                         const uint8_t* pixels, int32_t pitch, ZuTexture** texture, char* reason,
                                         size_t reasonSize) {
    if (!texture) return ZuTextureFail(reason, reasonSize, "no place for the texture");
    // The pixels are copied during this call, so the caller may free or change them once it
    // returns.
    return createTexture(device, texture, [&](ZuTextureImage* image) {
        return imageFromPixels(image, width, height, bitsPerPixel, pixels, pitch, reason, reasonSize);
    });
}

void ZuDestroyTexture(ZuTexture* texture) {
    if (!texture) return;
    // Waiting fills may still sample these texels, so they are finished before either the texels
    // or the record goes.
    ZuFinishFillsReading(texture);
    delete[] texture->texels;
    delete texture;
}
