#pragma once
// Four floats and four doubles in vector lanes, and the conversions between
// them that the renderer's four-lane arithmetic takes. WebAssembly's vectors
// hold two doubles, and clang made the four-lane conversions there a lane
// at a time (an extract, a scalar conversion and an insert for each of the
// four); its two-lane conversion instructions give the same values.

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

using double4 = double __attribute__((vector_size(32)));
using float4 = float __attribute__((vector_size(16)));

#if defined(__wasm_simd128__)
struct double4_halves {
    v128_t low, high;
};

inline double4 widen4(float4 f) {
    const v128_t v = __builtin_bit_cast(v128_t, f);
    return __builtin_bit_cast(double4,
                              (double4_halves{wasm_f64x2_promote_low_f32x4(v),
                                              wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(v, v, 2, 3, 2, 3))}));
}

inline float4 narrow4(double4 d) {
    const double4_halves h = __builtin_bit_cast(double4_halves, d);
    return __builtin_bit_cast(float4, wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(h.low),
                                                         wasm_f32x4_demote_f64x2_zero(h.high), 0, 1, 4, 5));
}
#define MGL_WIDEN4(f) widen4(f)
#define MGL_NARROW4(d) narrow4(d)
#else
// Macros rather than functions: a function taking or returning a 32-byte
// vector has another calling convention with AVX than without it, and the
// hot functions are built both ways.
#define MGL_WIDEN4(f) __builtin_convertvector(f, double4)
#define MGL_NARROW4(d) __builtin_convertvector(d, float4)
#endif
