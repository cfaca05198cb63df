// Platform layer: screenshot files, PNG and BMP, written from 24-bit blue-green-red rows.
#pragma once

#include <cstddef>
#include <cstdint>

// Each writer takes rows of width × 3 bytes, pitch bytes apart, top row first. On failure it returns false
// and writes the reason into error (when error is not null).
bool ZuWritePng(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                char* error, size_t errorSize);
bool ZuWriteBmp(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                char* error, size_t errorSize);
enum class ZuImageFormat { png, bmp };
// The format a screenshot name asks for: BMP for a name ending in ".bmp" (any case), PNG otherwise.
ZuImageFormat ZuImageFormatOf(const char* path);
// Whether this build writes the format: PNG needs libpng, which not every build has.
bool ZuCanWriteImageFormat(ZuImageFormat format);

// BMP when the path ends in ".bmp" (any case), PNG otherwise.
bool ZuWriteImage(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                  char* error, size_t errorSize);
