// The clear's colour fill: the plain pixel-by-pixel form and the copies of a filled prefix that must equal it.
#include "device/clear_fill.h"

#include <algorithm>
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
    // Sixteen pixels by hand, then the filled part copied after itself, doubling up to a block of 3,072 bytes
    // that stays in the first cache level, and that block copied along the rest: every store is the library
    // copy's, as wide as the target's, with no instruction set named here (a fixed-size copy of a repeat array
    // compiles to byte stores in WebAssembly). The lengths stay multiples of three, so each copy lands in phase.
    constexpr size_t kFirstPixels = 16;
    constexpr size_t kBlockBytes = 3 * kFirstPixels * 64;  // 1,024 pixels, the first sixteen doubled six times
    if (pitch == 3 * pixels) {
        pixels *= rows;
        rows = 1;
    }
    const size_t bytes = 3 * pixels;
    for (size_t y = 0; y < rows; ++y, row += pitch) {
        size_t filled = 3 * std::min(pixels, kFirstPixels);
        fillPixels(row, filled / 3, bgr);
        for (; filled < bytes && filled < kBlockBytes; filled += filled) {
            std::memcpy(row + filled, row, std::min(filled, bytes - filled));
        }
        for (; filled < bytes; filled += kBlockBytes) {
            std::memcpy(row + filled, row, std::min(kBlockBytes, bytes - filled));
        }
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
