// Platform layer: a window's client area kept as rows in memory, for the back ends that hold their windows'
// pixels themselves (headless, web).
#pragma once

#include <cstdint>
#include <vector>

struct ZuClientRows {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width × 3 bytes a row, blue-green-red, top row first

    // Takes the new size (negative sides as 0); the pixels both sizes hold stay, the others are black.
    void resize(int32_t newWidth, int32_t newHeight);

    // Copies the rows of a width × height rectangle of pixels (pitch bytes from row to row) to (x, y),
    // clipped to the area. Returns the rows [top, bottom) and columns [left, right) written; false, writing
    // nothing, when the rectangle misses the area.
    bool copyIn(const uint8_t* from, int32_t pitch, int32_t x, int32_t y, int32_t rectWidth, int32_t rectHeight,
                int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

    // Copies every row to `to`, pitch bytes from row to row; false, copying nothing, unless the width and
    // height asked for are the area's and a row fits the pitch.
    bool copyOut(uint8_t* to, int32_t pitch, int32_t outWidth, int32_t outHeight) const;
};
