// The clear's colour fill: one colour's three bytes repeated along the rows of a buffer, in a plain form and
// a fast one that equals it byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zu {

// Writes pixels pixels of three bytes each (blue, green, red) from row on, in each of rows rows pitch bytes
// apart, one pixel at a time: the rule. The bytes between one row's last pixel and the next row are left.
void fillColorRowsPlain(uint8_t* row, size_t pitch, size_t rows, size_t pixels, const uint8_t bgr[3]);

// fillColorRowsPlain by copies: each row's first sixteen pixels by the plain form, then library copies of the
// filled part, doubling up to a 3,072-byte block and that block after; rows that meet (pitch = 3 × pixels) are
// filled as one run. Any start, pitch and length, 0 included.
void fillColorRowsPatterned(uint8_t* row, size_t pitch, size_t rows, size_t pixels, const uint8_t bgr[3]);

// The fill the clear uses: the plain form when the plain paths are forced, else the patterned one.
void fillColorRows(uint8_t* row, size_t pitch, size_t rows, size_t pixels, const uint8_t bgr[3]);

}  // namespace zu

using namespace zu;
