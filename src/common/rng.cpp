#include "common/rng.h"

#include <cstring>

namespace {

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

// Rounds of as many pixels as the vector has lanes while at least that many are left; returns the
// pixels done. Lane i holds the state after i + 1 more steps, and each round
// moves every lane on by `Lanes` steps.
typedef uint32_t u32x16 __attribute__((vector_size(64)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));

template <typename lanes_u32>
int32_t noise_rounds(uint8_t* out, int32_t count, uint8_t bits) {
    constexpr int Lanes = sizeof(lanes_u32) / sizeof(uint32_t);
    if (count < Lanes) return 0;
    lanes_u32 a_first, c_first;
    for (int i = 0; i < Lanes; ++i) {
        const jump j = jump_of(i + 1);
        a_first[i] = j.a;
        c_first[i] = j.c;
    }
    constexpr jump round = jump_of(Lanes);
    lanes_u32 state = a_first * ge_rng_detail::state + c_first;
    int32_t k = 0;
    for (; k + Lanes <= count; k += Lanes) {
        const lanes_u32 low2 = (state >> 16) & 3u;
        for (int i = 0; i < Lanes; ++i) out[k + i] = static_cast<uint8_t>(bits | low2[i]);
        ge_rng_detail::state = state[Lanes - 1];
        state = state * round.a + round.c;
    }
    return k;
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

typedef uint8_t u8x16 __attribute__((vector_size(16)));

// Bits 16 and 17 of each state are its third byte's low bits: the third
// bytes of four vectors of states, gathered into one vector.
inline u8x16 third_bytes(u32x4 s0, u32x4 s1, u32x4 s2, u32x4 s3) {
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
}

}  // namespace

uint32_t ge_noise_block_from(uint32_t state, uint8_t out[ge_noise_block], int32_t count, uint8_t bits) {
    static constexpr lane_jumps lanes = jumps_of_lanes();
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

void ge_rand_noise_block(uint8_t out[ge_noise_block], int32_t count, uint8_t bits) {
    ge_rng_detail::state = ge_noise_block_from(ge_rng_detail::state, out, count, bits);
}

void ge_rand_noise_fill(uint8_t* out, int32_t count, uint8_t bits) {
    int32_t k = noise_rounds<u32x16>(out, count, bits);
    k += noise_rounds<u32x4>(out + k, count - k, bits);
    for (; k < count; ++k) out[k] = static_cast<uint8_t>(bits | (ge_rand() % 4));
}
