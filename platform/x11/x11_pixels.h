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

// Writes width pixels, given as blue, green, red bytes, into one row of the format: the plain form, one
// pixel value at a time, that every faster packer must match byte for byte.
void ZuX11PackRow(const ZuX11PixelFormat& format, const uint8_t* bgr, uint8_t* out, int32_t width);

// Reads width pixels of the format back into blue, green, red bytes.
void ZuX11UnpackRow(const ZuX11PixelFormat& format, const uint8_t* in, uint8_t* bgr, int32_t width);

// The ways a packer can write rows, plainest first.
enum class ZuX11PackPath {
    Plain,  // ZuX11PackRow itself: any usable format
    Bytes,  // channels on whole bytes: one pixel word built from shifts, or a straight copy
    Ssse3,  // 32-bit pixels on whole bytes: four pixels per byte shuffle
    Avx2,   // 32-bit pixels on whole bytes: eight pixels per byte shuffle
};

// True when this machine can run the path.
bool ZuX11PackPathAvailable(ZuX11PackPath path);

// A format's packing, worked out once for all the rows of the frames that follow.
struct ZuX11RowPacker {
    ZuX11PixelFormat format;
    ZuX11PackPath path;
    int32_t bytesPerPixel;
    bool straightCopy;    // the format's bytes are blue, green, red already
    uint8_t place[3];     // byte of blue, green and red inside a pixel in memory
    uint8_t fill[4];      // the fill bits, byte by byte in memory order
    uint8_t shuffle[16];  // four pixels of the shuffling paths: the source byte of each target byte, or 0x80
    // ZuX11PackOver on the Avx2 path writes its 32-byte-aligned blocks with stores that bypass the cache
    // (the bytes are the same); ZuX11EndStreamedRows must then follow before anyone else reads them.
    bool streamStores = false;
};

// The packer for a usable format along the fastest path that the format, the machine and the limit allow.
ZuX11RowPacker ZuX11MakePacker(const ZuX11PixelFormat& format, ZuX11PackPath fastest = ZuX11PackPath::Avx2);

// Writes width pixels, given as blue, green, red bytes, into one row of the packer's format; the bytes are
// those ZuX11PackRow writes, and nothing is read or written outside the two rows.
void ZuX11PackWith(const ZuX11RowPacker& packer, const uint8_t* bgr, uint8_t* out, int32_t width);

// Columns [first, end) of a row; empty when first >= end.
struct ZuX11Span {
    int32_t first;
    int32_t end;
};

// Packs one row over a row of an image that holds an earlier frame, where every pixel outside keep holds
// the packing of refBgr (one pixel's blue, green and red). The pixels of keep are written, and of the others
// only those that differ from refBgr, so the row ends up with the bytes that ZuX11PackRow writes. Returns
// the smallest span holding every pixel of the new row that differs from refBgr, {0, 0} when none does.
// Nothing is read or written outside the two rows.
ZuX11Span ZuX11PackOver(const ZuX11RowPacker& packer, const uint8_t* bgr, uint8_t* out, int32_t width,
                        const uint8_t refBgr[3], ZuX11Span keep);

// Asks the processor to fetch, ready to be written, the cache lines that hold columns span of a row of an
// image in the packer's format: a hint that changes no byte and cannot fault, even for columns outside the
// row. The rows of a shared image were last read by the server's processor, and a store that must first win
// its line back from there holds the packing up; asked a row ahead, the lines come while the row before is
// packed.
void ZuX11PrefetchRow(const ZuX11RowPacker& packer, uint8_t* row, ZuX11Span span);

// Makes the rows this thread packed with streamStores visible to other threads and processes before its
// later stores (a fence; nothing where there are no such stores).
void ZuX11EndStreamedRows();
