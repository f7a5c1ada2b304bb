// memcmp for the page: the C library's compares a byte at a time, and the
// show compares every presented frame with the one before it (64,000 bytes,
// a third of the frames equal), which took more of the page's time than the
// frame hash. Sixteen bytes at a time, four vectors a step; the bytes of a
// difference are then found one by one, so the sign is the C library's.
// Linked before the C library, this definition is the program's memcmp.
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

extern "C" int memcmp(const void* left, const void* right, size_t n) {
    const auto* a = static_cast<const uint8_t*>(left);
    const auto* b = static_cast<const uint8_t*>(right);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const v128_t e0 = wasm_i8x16_eq(wasm_v128_load(a + i), wasm_v128_load(b + i));
        const v128_t e1 = wasm_i8x16_eq(wasm_v128_load(a + i + 16), wasm_v128_load(b + i + 16));
        const v128_t e2 = wasm_i8x16_eq(wasm_v128_load(a + i + 32), wasm_v128_load(b + i + 32));
        const v128_t e3 = wasm_i8x16_eq(wasm_v128_load(a + i + 48), wasm_v128_load(b + i + 48));
        if (!wasm_i8x16_all_true(wasm_v128_and(wasm_v128_and(e0, e1), wasm_v128_and(e2, e3)))) break;
    }
    for (; i + 16 <= n; i += 16)
        if (!wasm_i8x16_all_true(wasm_i8x16_eq(wasm_v128_load(a + i), wasm_v128_load(b + i)))) break;
    for (; i < n; ++i)
        if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    return 0;
}
