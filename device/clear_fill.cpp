// The clear's colour fill: the plain pixel-by-pixel form and the pattern stores that must equal it.
#include "device/clear_fill.h"

#include <cstring>

#include "raster/raster.h"

namespace zu {

namespace {

void fillPixels(uint8_t* p, size_t pixels, const uint8_t bgr[3]) {
    for (size_t i = 0; i < pixels; ++i, p += 3) {
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
    }
}

}  // namespace

void fillColorRowsPlain(uint8_t* row, size_t pitch, size_t rows, size_t pixels, const uint8_t bgr[3]) {
    for (size_t y = 0; y < rows; ++y, row += pitch) fillPixels(row, pixels, bgr);
}

void fillColorRowsPatterned(uint8_t* row, size_t pitch, size_t rows, size_t pixels, const uint8_t bgr[3]) {
    // Sixteen pixels are 48 bytes, three 16-byte stores: a fixed-size copy of the repeat compiles to
    // register stores on every target, with no instruction set named here.
    constexpr size_t kRepeatPixels = 16;
    alignas(16) uint8_t repeat[3 * kRepeatPixels];
    fillPixels(repeat, kRepeatPixels, bgr);
    if (pitch == 3 * pixels) {
        pixels *= rows;
        rows = 1;
    }
    for (size_t y = 0; y < rows; ++y, row += pitch) {
        uint8_t* p = row;
        size_t left = pixels;
        for (; left >= kRepeatPixels; left -= kRepeatPixels, p += sizeof repeat) std::memcpy(p, repeat, sizeof repeat);
        fillPixels(p, left, bgr);
    }
}

void fillColorRows(uint8_t* row, size_t pitch, size_t rows, size_t pixels, const uint8_t bgr[3]) {
    if (ZuPlainPathsForced()) {
        fillColorRowsPlain(row, pitch, rows, pixels, bgr);
    } else {
        fillColorRowsPatterned(row, pitch, rows, pixels, bgr);
    }
}

}  // namespace zu
