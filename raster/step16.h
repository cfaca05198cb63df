// 16.16 fixed-point stepping of edges and spans, shared by both rasterizers.
#pragma once

#include <cstdint>

// One interpolated quantity: accumulator and step in 16.16. Both are held in 64 bits, so coordinates of any
// 32-bit size step without overflow; while values and their differences stay below 32768 in magnitude,
// every value read is the one 32-bit arithmetic would give.
struct ZuStep16 {
    int64_t acc;
    int64_t step;
};

// value · 65536, the (value << 16) of the fixed-point rules, as a product: defined for negative values.
inline int64_t ZuFixed16(int64_t value) { return value * 65536; }

// Starts at from · 65536 + 0x8000 and steps (to − from) · 65536 / count, truncated toward zero; a count of
// 0 steps by 0.
inline ZuStep16 ZuStep16Make(int64_t from, int64_t to, int64_t count) {
    // Equal ends step by 0 whatever the count: the division is left out.
    return ZuStep16{ZuFixed16(from) + 0x8000, count == 0 || to == from ? 0 : ZuFixed16(to - from) / count};
}

// The value at the current row or pixel: acc >> 16, an arithmetic shift (floor), which with the 0x8000 bias
// rounds half up.
inline int64_t ZuStep16Value(const ZuStep16& s) { return s.acc >> 16; }

inline void ZuStep16Advance(ZuStep16& s) { s.acc += s.step; }

// Advances count steps at once; integer sums do not depend on their order, so this lands exactly where count
// single advances would. count must not exceed the count the step was made for.
inline void ZuStep16Skip(ZuStep16& s, int64_t count) { s.acc += s.step * count; }
