// Textures: a decoded image held apart from any texture until every check has passed, so that a failed
// load or reload leaves the texture it was meant for exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zindrel/device.h"

// The file the plain forms read, in the working directory.
constexpr const char* ZuDefaultTextureFile = "QM_VOLK.bmp";
// Texels per side a texture may have, from a file or from memory; it bounds what a header can ask for.
constexpr int32_t ZuTextureMaxSide = 16384;
// The reason every reader gives for a side outside 1 to ZuTextureMaxSide.
constexpr const char* ZuTextureSizeReason = "width or height not in 1 to 16384";

// What a texture holds, decoded: the headers of a bitmap file of the image, the 4-byte entry, and the texels
// (height rows of width × bitCount / 8 bytes, top row first).
struct ZuTextureImage {
    ZuBitmapFileHeader fileHeader{};
    ZuBitmapInfoHeader infoHeader{};
    uint8_t paletteEntry[4]{};
    std::unique_ptr<uint8_t[]> texels;
};

// The headers a bitmap file written for an image of this size and depth holds (uncompressed, rows bottom
// first and padded to 4 bytes, the pixels right after the 54 bytes of headers).
void ZuTextureImageHeaders(ZuTextureImage* image, int32_t width, int32_t height, uint16_t bitCount);

// Decodes a BMP or PNG file (told apart by their signatures) into image; false with the reason otherwise.
bool ZuTextureImageFromFile(ZuTextureImage* image, const char* path, char* reason, size_t reasonSize);

// Gives texture the image's headers, entry and texels, freeing the texels it held; image is left empty.
void ZuTextureAdopt(ZuTexture* texture, ZuTextureImage* image);

// Writes the reason into reason when there is room for one, and returns false.
bool ZuTextureFail(char* reason, size_t reasonSize, const char* what);

// One line on the standard error stream: the call, the path (when not null) and the reason.
void ZuTextureSayWhy(const char* call, const char* path, const char* reason);
