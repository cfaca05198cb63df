// Pixel conversion between the renderer's blue-green-red rows and the pixel layout of an X visual.
#include "platform/x11/x11_pixels.h"

namespace {

// The position of the lowest set bit of a non-zero mask.
int lowestBit(uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

bool isEightBitChannel(uint32_t mask) {
    return mask != 0 && (mask >> lowestBit(mask)) == 0xFFu;
}

// The channel shifts and, for each byte of a pixel in memory order, the shift of the value it holds.
struct Layout {
    int red, green, blue;
    int bytes;
    int byteShift[4];
};

Layout layoutOf(const ZuX11PixelFormat& format) {
    Layout l{lowestBit(format.redMask), lowestBit(format.greenMask), lowestBit(format.blueMask),
             format.bitsPerPixel == 24 ? 3 : 4, {0, 0, 0, 0}};
    for (int i = 0; i < l.bytes; ++i) l.byteShift[i] = format.msbFirst ? 8 * (l.bytes - 1 - i) : 8 * i;
    return l;
}

}  // namespace

bool ZuX11PixelFormatUsable(const ZuX11PixelFormat& format) {
    if (format.bitsPerPixel != 24 && format.bitsPerPixel != 32) return false;
    if (!isEightBitChannel(format.redMask) || !isEightBitChannel(format.greenMask) ||
        !isEightBitChannel(format.blueMask)) {
        return false;
    }
    if ((format.redMask & format.greenMask) | (format.redMask & format.blueMask) |
        (format.greenMask & format.blueMask)) {
        return false;
    }
    const uint32_t all = format.redMask | format.greenMask | format.blueMask | format.fillBits;
    return format.bitsPerPixel == 32 || (all >> 24) == 0;
}

namespace {

// Where each channel's byte sits inside a pixel in memory, when every channel fills whole bytes.
struct BytePlaces {
    int blue, green, red;
    uint8_t fill[4];  // the fill bits, byte by byte in memory order
};

bool bytePlaces(const ZuX11PixelFormat& format, const Layout& l, BytePlaces* places) {
    if (l.red % 8 || l.green % 8 || l.blue % 8) return false;
    auto place = [&](int shift) { return format.msbFirst ? l.bytes - 1 - shift / 8 : shift / 8; };
    places->blue = place(l.blue);
    places->green = place(l.green);
    places->red = place(l.red);
    for (int i = 0; i < 4; ++i) places->fill[i] = i < l.bytes ? uint8_t(format.fillBits >> l.byteShift[i]) : 0;
    return true;
}

// The byte-aligned case, the common one: three byte copies and the fill per pixel.
template <int kBytes>
void packBytes(const BytePlaces& p, const uint8_t* bgr, uint8_t* out, int32_t width) {
    for (int32_t x = 0; x < width; ++x, bgr += 3, out += kBytes) {
        for (int i = 0; i < kBytes; ++i) out[i] = p.fill[i];
        out[p.blue] = bgr[0];
        out[p.green] = bgr[1];
        out[p.red] = bgr[2];
    }
}

}  // namespace

void ZuX11PackRow(const ZuX11PixelFormat& format, const uint8_t* bgr, uint8_t* out, int32_t width) {
    const Layout l = layoutOf(format);
    BytePlaces places;
    if (bytePlaces(format, l, &places)) {
        if (l.bytes == 4) {
            packBytes<4>(places, bgr, out, width);
        } else {
            packBytes<3>(places, bgr, out, width);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x, bgr += 3, out += l.bytes) {
        const uint32_t value = uint32_t(bgr[0]) << l.blue | uint32_t(bgr[1]) << l.green |
                               uint32_t(bgr[2]) << l.red | format.fillBits;
        for (int i = 0; i < l.bytes; ++i) out[i] = uint8_t(value >> l.byteShift[i]);
    }
}

void ZuX11UnpackRow(const ZuX11PixelFormat& format, const uint8_t* in, uint8_t* bgr, int32_t width) {
    const Layout l = layoutOf(format);
    for (int32_t x = 0; x < width; ++x, in += l.bytes, bgr += 3) {
        uint32_t value = 0;
        for (int i = 0; i < l.bytes; ++i) value |= uint32_t(in[i]) << l.byteShift[i];
        bgr[0] = uint8_t(value >> l.blue);
        bgr[1] = uint8_t(value >> l.green);
        bgr[2] = uint8_t(value >> l.red);
    }
}
