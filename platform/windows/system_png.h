// Windows: PNG files written by the system's imaging component, so that a build without libpng still
// writes the format.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes rows of width × 3 bytes, blue-green-red, pitch bytes apart, top row first, to the UTF-8 path as
// a 24-bit PNG file; false with the reason in error (when not null).
bool ZuWriteSystemPng(const char* path, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                      char* error, size_t errorSize);
