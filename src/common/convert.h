#pragma once
// Real-to-integer conversions with the show's rules: truncate toward zero and
// keep the stated width. A value that is not finite or does not fit the width
// converts to 0, so no conversion is ever undefined behaviour in C++.
// Callers that store "the low byte" cast the 32-bit result themselves.

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline int32_t trunc_i32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;  // also catches NaN
    return static_cast<int32_t>(v);
}

inline int16_t trunc_i16(double v) {
    if (!(v > -32769.0 && v < 32768.0)) return 0;
    return static_cast<int16_t>(v);
}

// The low 16 bits of trunc_i32 (the renderer's rule). The per-pixel loops
// call these, so on x86 they skip the range test: the processor's own
// truncation gives 0x80000000 for every value trunc_i32 maps to 0 (out of
// range or not a number), and those low bits are 0 as well.
inline uint16_t trunc_u16(double v) {
#if defined(__SSE2__)
    return static_cast<uint16_t>(_mm_cvttsd_si32(_mm_set_sd(v)));
#else
    return static_cast<uint16_t>(static_cast<uint32_t>(trunc_i32(v)));
#endif
}

inline int16_t trunc_wrap16(double v) { return static_cast<int16_t>(trunc_u16(v)); }

// The nearest integer as the show takes it: halves go away from zero.
inline double nearest_real(double v) { return v >= 0 ? v + 0.5 : v - 0.5; }
inline int32_t nearest_i32(double v) { return trunc_i32(nearest_real(v)); }
inline int16_t nearest_wrap16(double v) { return trunc_wrap16(nearest_real(v)); }
