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
};
constexpr lane_jumps jumps_of_lanes() {
    lane_jumps l{};
    for (int i = 0; i < 16; ++i) {
        const jump j = jump_of(i + 1);
        l.a[i] = j.a;
        l.c[i] = j.c;
    }
    return l;
}

}  // namespace

void ge_rand_noise_block(uint8_t out[ge_noise_block], int32_t count, uint8_t bits) {
    static constexpr lane_jumps lanes = jumps_of_lanes();
    static_assert(ge_noise_block == 16);
    // Four lanes at a time, the width every target has (WebAssembly's
    // vectors, SSE2): wider vectors split into lanes read one by one cost
    // the browser build more than the whole painter's fill.
    typedef uint8_t u8x4 __attribute__((vector_size(4)));
    const uint32_t start = ge_rng_detail::state;
    for (int g = 0; g < 16; g += 4) {
        u32x4 a, c;
        std::memcpy(&a, lanes.a + g, sizeof a);
        std::memcpy(&c, lanes.c + g, sizeof c);
        const u32x4 low2 = ((a * start + c) >> 16) & 3u;
        const u8x4 bytes = __builtin_convertvector(low2, u8x4) | bits;
        std::memcpy(out + g, &bytes, sizeof bytes);
    }
    if (count > 0) ge_rng_detail::state = lanes.a[count - 1] * start + lanes.c[count - 1];
}

void ge_rand_noise_fill(uint8_t* out, int32_t count, uint8_t bits) {
    int32_t k = noise_rounds<u32x16>(out, count, bits);
    k += noise_rounds<u32x4>(out + k, count - k, bits);
    for (; k < count; ++k) out[k] = static_cast<uint8_t>(bits | (ge_rand() % 4));
}
