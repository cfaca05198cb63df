// Platform layer: three blue-green-red bytes repeated over 96 bytes (32 pixels) in three 256-bit registers,
// for comparing 32 pixels of a row with one colour at a time.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Each 16-byte lane of the broadcast holds the colour in its bytes 0 to 2; the table picks byte
// (offset + i) mod 3 for each place of the 96.
__attribute__((target("avx2"))) inline void ZuRepeatBgr(const uint8_t bgr[3], __m256i out[3]) {
    alignas(32) static const uint8_t kRepeat[96] = {
        0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1,
        2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0,
        1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    const uint32_t triple = uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16;
    const __m256i bytes = _mm256_set1_epi32(int32_t(triple));
    const __m256i* repeat = reinterpret_cast<const __m256i*>(kRepeat);
    for (int i = 0; i < 3; ++i) out[i] = _mm256_shuffle_epi8(bytes, _mm256_load_si256(repeat + i));
}
#endif
