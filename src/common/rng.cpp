#include "common/rng.h"

#include <cstring>

namespace {

using ge_rng_detail::jump;
using ge_rng_detail::jump_of;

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

}  // namespace

void ge_rand_noise_block(uint8_t out[ge_noise_block], int32_t count, uint8_t bits) {
    ge_rng_detail::state = ge_noise_block_from(ge_rng_detail::state, out, count, bits);
}

void ge_rand_noise_fill(uint8_t* out, int32_t count, uint8_t bits) {
    int32_t k = noise_rounds<u32x16>(out, count, bits);
    k += noise_rounds<u32x4>(out + k, count - k, bits);
    for (; k < count; ++k) out[k] = static_cast<uint8_t>(bits | (ge_rand() % 4));
}
