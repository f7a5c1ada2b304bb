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

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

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

// nearest16 of two values at once (a span's two ends, an edge's two rows).
struct int16_pair {
    int16_t first, second;
};
#if defined(__wasm_simd128__)
// In two double lanes: adding the half with the value's sign is the portable
// form's choice between + 0.5 and - 0.5 (-0 goes to -0.5, which truncates
// to 0 as 0.5 does). Left to itself, clang paired the two scalar forms in
// lanes with shuffles the engine builds byte by byte.
inline int16_pair nearest16_pair(double a, double b) {
    const v128_t v = wasm_f64x2_make(a, b);
    const v128_t r = wasm_f64x2_add(v, wasm_v128_or(wasm_f64x2_splat(0.5), wasm_v128_and(v, wasm_f64x2_splat(-0.0))));
    const v128_t shifted = wasm_f64x2_add(wasm_f64x2_trunc(r), wasm_f64x2_splat(6755399441055744.0));
    const v128_t bits = wasm_v128_and(shifted, wasm_f64x2_lt(wasm_f64x2_abs(r), wasm_f64x2_splat(2147483648.0)));
    return {static_cast<int16_t>(wasm_i32x4_extract_lane(bits, 0)),
            static_cast<int16_t>(wasm_i32x4_extract_lane(bits, 2))};
}
#else
inline int16_pair nearest16_pair(double a, double b) { return {nearest16(a), nearest16(b)}; }
#endif

// The texel a pixel samples: wrap16(tex_w * s) & wmask and wrap16(tex_h * t)
// & hmask, the second shifted by wshift. In the browser both take the bits
// form side by side in two double lanes.
struct texel_lookup {
    double tex_w, tex_h;
    int16_t wmask, hmask, wshift;
#if defined(__wasm_simd128__)
    v128_t scale = wasm_f64x2_make(tex_w, tex_h);
    v128_t masks = wasm_i32x4_make(wmask, 0, hmask, 0);
    int32_t offset(float s, float t) const {
        const v128_t d = wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(wasm_f32x4_make(s, t, 0.0f, 0.0f)), scale);
        const v128_t shifted = wasm_f64x2_add(wasm_f64x2_trunc(d), wasm_f64x2_splat(6755399441055744.0));
        const v128_t in_range = wasm_f64x2_lt(wasm_f64x2_abs(d), wasm_f64x2_splat(2147483648.0));
        const v128_t uv = wasm_v128_and(wasm_v128_and(shifted, masks), in_range);
        return wasm_i32x4_extract_lane(uv, 0) + (wasm_i32x4_extract_lane(uv, 2) << wshift);
    }
#else
    int32_t offset(float s, float t) const {
        const int32_t u = wrap16(tex_w * s) & wmask;
        const int32_t v = wrap16(tex_h * t) & hmask;
        return u + (v << wshift);
    }
#endif
};
