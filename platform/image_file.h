// Platform layer: screenshot files, PNG and BMP, written from 24-bit blue-green-red rows; PNG files read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Each writer takes rows of width × 3 bytes, pitch bytes apart, top row first, and replaces the file at path
// whole or not at all (ZuReplaceFile, platform/files.h). On failure it returns false and puts the reason in
// *error (when error is not null).
bool ZuWritePng(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                std::string* error);
bool ZuWriteBmp(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                std::string* error);
enum class ZuImageFormat { unknown, png, bmp };
// The format a screenshot name asks for by its ending: ".png" or ".bmp" in any case; unknown otherwise.
ZuImageFormat ZuImageFormatOf(const char* path);
// Whether this build writes the format: PNG needs libpng or, on Windows, the system's encoder; unknown never.
bool ZuCanWriteImageFormat(ZuImageFormat format);

// PNG or BMP by the name's ending; a name with another ending is refused.
bool ZuWriteImage(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  std::string* error);

// A PNG image as read: height rows of width × bitsPerPixel / 8 bytes, top row first, no padding, each pixel
// blue, green, red and, for 32 bits, alpha.
struct ZuPngPixels {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bitsPerPixel = 0;
    std::unique_ptr<uint8_t[]> pixels;
};
enum class ZuPngRead { read, tooLarge, failed };
// Reads the rest of a PNG file whose 8-byte signature has just been read from file (the caller closes it).
// The stored sample values are kept as they are, with no gamma or colour-profile conversion: grey becomes
// equal blue, green and red; a palette becomes its colours; 1-, 2- and 4-bit samples are widened to 8 bits
// and 16-bit samples rounded to 8 (v × 255 / 65535); an alpha channel or a transparent colour gives 32 bits
// with alpha fourth, colours as stored (not premultiplied); anything else 24 bits; interlaced files come out
// as their whole image. tooLarge (nothing allocated) for a side outside 1 to maxSide; failed with the reason
// in error for a file the reader refuses or that ends early, and in a build that reads no PNG.
ZuPngRead ZuDecodePng(std::FILE* file, int32_t maxSide, ZuPngPixels* out, char* error, size_t errorSize);
