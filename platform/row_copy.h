// Platform layer: copying a frame's rows of blue-green-red pixels over rows that hold an earlier frame,
// writing only what can have changed.
#pragma once

#include <cstdint>

// Pixels [first, end) of a row; empty when first >= end.
struct ZuRowSpan {
    int32_t first;
    int32_t end;
};

// The smallest span holding both.
ZuRowSpan ZuRowSpanUnion(ZuRowSpan a, ZuRowSpan b);

// The ways a row can be copied over, plainest first.
enum class ZuRowCopyPath {
    Plain,  // pixel by pixel
    Avx2,   // 32 pixels (96 bytes) per step
};

// True when this machine can run the path.
bool ZuRowCopyPathAvailable(ZuRowCopyPath path);
// The fastest path this machine can run.
ZuRowCopyPath ZuRowCopyFastest();

// Copies width pixels from `from` to `to`, where every pixel of `to` outside keep already equals ref (blue,
// green, red): the pixels of keep are written and of the others those that differ from ref, so `to` ends
// up equal to `from`. Returns the smallest span holding every pixel of `from` that differs from ref, {0, 0}
// when none does. Nothing is read or written outside the two rows.
ZuRowSpan ZuCopyRowOver(const uint8_t* from, uint8_t* to, int32_t width, const uint8_t ref[3], ZuRowSpan keep,
                        ZuRowCopyPath path);
