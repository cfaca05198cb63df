// Platform layer: the built-in 8 × 16 bitmap font that text output draws with.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t ZuFontCellWidth = 8;
constexpr int32_t ZuFontCellHeight = 16;

// The 16 rows of the glyph for a UTF-16 unit, leftmost pixel in bit 7; a box for units outside printable ASCII.
const uint8_t* ZuFontGlyph(char16_t unit);

// A 24-bit blue-green-red surface: row r starts at top + r × rowStep (rowStep is negative for bottom-up rows).
struct ZuSurface {
    uint8_t* top;
    ptrdiff_t rowStep;
    int32_t width;
    int32_t height;
};

// Draws length units of text, black on opaque white cells, with the first cell's top-left corner at (x, y),
// clipped to the surface.
void ZuFontDrawText(const ZuSurface& surface, int64_t x, int64_t y, const char16_t* text, int32_t length);
