// Pixel conversion between the renderer's blue-green-red rows and the pixel layout of an X visual.
#pragma once

#include <cstdint>

// The layout of one pixel in an image of the server's format.
struct ZuX11PixelFormat {
    int32_t bitsPerPixel;  // 24 or 32
    bool msbFirst;         // the image's byte order: most significant byte first
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t fillBits;  // set in every pixel: the alpha channel of a 32-bit visual, else 0
};

// True when the format has 24 or 32 bits per pixel and three disjoint 8-bit channel masks inside the pixel.
bool ZuX11PixelFormatUsable(const ZuX11PixelFormat& format);

// Writes width pixels, given as blue, green, red bytes, into one row of the format.
void ZuX11PackRow(const ZuX11PixelFormat& format, const uint8_t* bgr, uint8_t* out, int32_t width);

// Reads width pixels of the format back into blue, green, red bytes.
void ZuX11UnpackRow(const ZuX11PixelFormat& format, const uint8_t* in, uint8_t* bgr, int32_t width);
