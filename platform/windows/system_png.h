// Windows: PNG files written by the system's imaging component, so that a build without libpng still
// writes the format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes rows of width × 3 bytes, blue-green-red, pitch bytes apart, top row first, into file as a 24-bit
// PNG image; false with the reason in *error.
bool ZuWriteSystemPng(std::FILE* file, const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height,
                      std::string* error);
