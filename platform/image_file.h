// Platform layer: screenshot files, PNG and BMP, written from 24-bit blue-green-red rows.
#pragma once

#include <cstdint>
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
