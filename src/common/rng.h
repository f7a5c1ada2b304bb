#pragma once
// The show's pseudo-random generator: one fixed algorithm (the portable
// linear congruential generator of the C standard's example), so that a seed
// means the same show on every machine and build.
//
// Inline: the noise-dithered fills call it once per pixel.

#include <cstdint>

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
// The same from the generator state `state`, returning the state `count`
// steps on instead of keeping it: a caller that fills many spans keeps the
// state in a local of its own between them, where the stores of its pixels
// cannot touch it, and hands it back with ge_srand.
uint32_t ge_noise_block_from(uint32_t state, uint8_t out[ge_noise_block], int32_t count, uint8_t bits);
