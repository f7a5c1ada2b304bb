#pragma once
// The renderer's 16-bit wraps (trunc_wrap16, nearest_wrap16) in the form
// each target computes fastest, with the same results. In the browser a
// single truncation is checked by the engine (converted back and compared,
// with a branch), and the portable form adds two range tests; there the
// integer is instead read from the bits of the truncated value plus
// 1.5 x 2^52, which holds it exactly below 2^51, its low 32 bits in the low
// half of its bits, with one test for the processor's rule (every value from
// 2^31 on, at or below -2^31 and not a number has zero low bits).

#include <cstdint>
#include <cstring>

#include "common/convert.h"

// The low 32 bits of trunc(v) for |v| < 2^51.
inline int32_t low_bits_in_range(double v) {
    const double shifted = __builtin_trunc(v) + 6755399441055744.0;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// trunc_wrap16 from those bits.
inline int16_t wrap16_from_bits(double v) {
    return static_cast<int16_t>(__builtin_fabs(v) < 2147483648.0 ? low_bits_in_range(v) : 0);
}

#if defined(__wasm__)
inline int16_t wrap16(double v) { return wrap16_from_bits(v); }
// trunc(v) for 0 <= v < 65536 (the depth test's quantised depth).
inline uint16_t depth16(double v) { return static_cast<uint16_t>(low_bits_in_range(v)); }
#else
inline int16_t wrap16(double v) { return trunc_wrap16(v); }
inline uint16_t depth16(double v) { return static_cast<uint16_t>(static_cast<int32_t>(v)); }
#endif
inline int16_t nearest16(double v) { return wrap16(nearest_real(v)); }
