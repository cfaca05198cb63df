// Platform layer: a window's client area as rows in memory: resizing, clipped copies in, whole copies out.
#include "platform/client_rows.h"

#include <algorithm>
#include <cstring>

// Holds a client area as rows without padding, so column x of row y starts at byte (y × width + x)
// × 3. resize changes the sides and the storage together, and both copies take their offsets from
// that match. copyIn clips its rectangle, while copyOut accepts only the exact size.
void ZuClientRows::resize(int32_t newWidth, int32_t newHeight) {
    newWidth = std::max(0, newWidth);
    newHeight = std::max(0, newHeight);
    // A separate buffer, because a new width moves the rows: from 4 to 2 pixels wide, row 1 goes
    // from byte 12 to byte 6.
    std::vector<uint8_t> rows(size_t(newWidth) * size_t(newHeight) * 3, 0);
    const int32_t keepWidth = std::min(newWidth, width), keepHeight = std::min(newHeight, height);
    for (int32_t row = 0; row < keepHeight; ++row) {
        std::memcpy(&rows[size_t(row) * size_t(newWidth) * 3], &pixels[size_t(row) * size_t(width) * 3],
                    size_t(keepWidth) * 3);
    }
    pixels = std::move(rows);
    width = newWidth;
    height = newHeight;
}

bool ZuClientRows::copyIn(const uint8_t* from, int32_t pitch, int32_t x, int32_t y, int32_t rectWidth,
                          int32_t rectHeight, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    // Clipped in 64 bits: the caller's rectangle may reach past the 32-bit range.
    const int64_t l = std::max<int64_t>(x, 0), t = std::max<int64_t>(y, 0);
    const int64_t r = std::min<int64_t>(int64_t(x) + rectWidth, width);
    const int64_t b = std::min<int64_t>(int64_t(y) + rectHeight, height);
    // A rectangle of zero or negative size ends here too, as its right or bottom edge is not past
    // its start.
    if (!from || l >= r || t >= b) return false;
    for (int64_t row = t; row < b; ++row) {
        // With x = -2 and rectWidth 5 in a wide enough area, l is 0 and r is 3: three pixels are
        // copied, from 6 bytes into the source row.
        std::memcpy(&pixels[size_t(row * width + l) * 3], from + (row - y) * pitch + (l - x) * 3, size_t(r - l) * 3);
    }
    *left = int32_t(l);
    *top = int32_t(t);
    *right = int32_t(r);
    *bottom = int32_t(b);
    return true;
}

bool ZuClientRows::copyOut(uint8_t* to, int32_t pitch, int32_t outWidth, int32_t outHeight) const {
    if (!to || outWidth != width || outHeight != height || pitch < width * 3) return false;
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(to + size_t(row) * size_t(pitch), &pixels[size_t(row) * size_t(width) * 3], size_t(width) * 3);
    }
    return true;
}
