#pragma once
// The show's pseudo-random generator: one fixed algorithm (the portable
// linear congruential generator of the C standard's example), so that a seed
// means the same show on every machine and build.
//
// Inline: the noise-dithered fills call it once per pixel.

#include <cstdint>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace ge_rng_detail {
inline uint32_t state = 1;
}

inline void ge_srand(uint32_t seed) { ge_rng_detail::state = seed; }
// The state as ge_srand takes it: ge_srand(ge_rand_state()) changes nothing.
inline uint32_t ge_rand_state() { return ge_rng_detail::state; }

// 0..32767
inline int ge_rand() {
    ge_rng_detail::state = ge_rng_detail::state * 1103515245u + 12345u;
    return static_cast<int>((ge_rng_detail::state / 65536u) % 32768u);
}

// out[k] = bits | (ge_rand() % 4) for k = 0 .. count - 1, the calls made in
// that order: the same bytes and the same generator state afterwards, with
// several steps of the generator computed at a time.
void ge_rand_noise_fill(uint8_t* out, int32_t count, uint8_t bits);

// The same for a span of 0 to 16 pixels, without a loop or a branch: out[k] for
// k < count as ge_rand_noise_fill writes them and the generator moved on
// `count` steps; out[count..15] hold the values of the steps after those,
// for a caller that stores the whole block under a mask.
constexpr int32_t ge_noise_block = 16;
void ge_rand_noise_block(uint8_t out[ge_noise_block], int32_t count, uint8_t bits);

namespace ge_rng_detail {
constexpr uint32_t multiplier = 1103515245u;
constexpr uint32_t increment = 12345u;

// Step k of the generator from state s is A_k s + C_k (mod 2^32).
struct jump {
    uint32_t a, c;
};
constexpr jump jump_of(int steps) {
    jump j{1u, 0u};
    for (int i = 0; i < steps; ++i) j = {j.a * multiplier, j.c * multiplier + increment};
    return j;
}

struct lane_jumps {
    uint32_t a[16], c[16];
    jump moved[17];  // by 0 .. 16 steps
};
constexpr lane_jumps jumps_of_lanes() {
    lane_jumps l{};
    for (int i = 0; i < 16; ++i) {
        const jump j = jump_of(i + 1);
        l.a[i] = j.a;
        l.c[i] = j.c;
    }
    for (int i = 0; i <= 16; ++i) l.moved[i] = jump_of(i);
    return l;
}
inline constexpr lane_jumps lanes = jumps_of_lanes();

typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef uint8_t u8x16 __attribute__((vector_size(16)));

// Bits 16 and 17 of each state are its third byte's low bits: the third
// bytes of four vectors of states, gathered into one vector.
inline u8x16 third_bytes(u32x4 s0, u32x4 s1, u32x4 s2, u32x4 s3) {
#if defined(__wasm_simd128__)
    // Two rounds of narrowing instead of the three two-vector byte
    // shuffles, which the browser builds from two table lookups each: the
    // states moved down to their third byte fit 16 bits, and the bytes
    // masked to their low bits fit 8, so no lane saturates.
    const v128_t byte = wasm_i16x8_splat(0xFF);
    const v128_t low = wasm_u16x8_narrow_i32x4(reinterpret_cast<v128_t>(s0 >> 16), reinterpret_cast<v128_t>(s1 >> 16));
    const v128_t high = wasm_u16x8_narrow_i32x4(reinterpret_cast<v128_t>(s2 >> 16), reinterpret_cast<v128_t>(s3 >> 16));
    return reinterpret_cast<u8x16>(wasm_u8x16_narrow_i16x8(wasm_v128_and(low, byte), wasm_v128_and(high, byte)));
#else
    const u8x16 b0 = reinterpret_cast<u8x16>(s0), b1 = reinterpret_cast<u8x16>(s1);
    const u8x16 b2 = reinterpret_cast<u8x16>(s2), b3 = reinterpret_cast<u8x16>(s3);
#if __has_builtin(__builtin_shufflevector)
    const u8x16 low = __builtin_shufflevector(b0, b1, 2, 6, 10, 14, 18, 22, 26, 30, 2, 6, 10, 14, 18, 22, 26, 30);
    const u8x16 high = __builtin_shufflevector(b2, b3, 2, 6, 10, 14, 18, 22, 26, 30, 2, 6, 10, 14, 18, 22, 26, 30);
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
#else
    return u8x16{b0[2], b0[6], b0[10], b0[14], b1[2], b1[6], b1[10], b1[14],
                 b2[2], b2[6], b2[10], b2[14], b3[2], b3[6], b3[10], b3[14]};
#endif
#endif
}
}  // namespace ge_rng_detail

// The same from the generator state `state`, returning the state `count`
// steps on instead of keeping it: a caller that fills many spans keeps the
// state in a local of its own between them, where the stores of its pixels
// cannot touch it, and hands it back with ge_srand. Inline: the painter
// calls it once per span, and without link-time optimisation (the web
// build) the call and the tables' constants would cost as much as the work.
inline uint32_t ge_noise_block_from(uint32_t state, uint8_t out[ge_noise_block], int32_t count, uint8_t bits) {
    using namespace ge_rng_detail;
    static_assert(ge_noise_block == 16);
    // Four lanes at a time, the width every target has (WebAssembly's
    // vectors, SSE2, NEON); the generator moves on by a table entry, so a
    // span's length costs no branch.
    u32x4 s[4];
    for (int g = 0; g < 4; ++g) {
        u32x4 a, c;
        std::memcpy(&a, lanes.a + 4 * g, sizeof a);
        std::memcpy(&c, lanes.c + 4 * g, sizeof c);
        s[g] = a * state + c;
    }
    const u8x16 bytes = (third_bytes(s[0], s[1], s[2], s[3]) & 3) | bits;
    std::memcpy(out, &bytes, sizeof bytes);
    const jump moved = lanes.moved[count];
    return moved.a * state + moved.c;
}
