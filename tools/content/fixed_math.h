#pragma once
// Integer-only maths for the generators: every picture and model must come
// out byte-identical on any machine, so nothing here touches floating point.

#include <cstdint>

// One full turn is 4096 angle units.
constexpr int32_t angle_units = 4096;
// sin and cos scaled by 16384, exact to the last unit on every platform.
constexpr int32_t trig_one = 16384;
int32_t isin(int32_t angle);
int32_t icos(int32_t angle);

// Floor of the square root.
uint32_t isqrt(uint64_t value);

// a * b / c rounded to nearest (halves away from zero), in 64 bits.
int64_t mul_div_round(int64_t a, int64_t b, int64_t c);

// Linear blend of two integers: t of `range` parts of the way from a to b,
// rounded to nearest.
int32_t mix(int32_t a, int32_t b, int32_t t, int32_t range);

// Periodic smooth value noise: `period` cells around, values 0..65535,
// evaluated at x (in 1/256 of a cell). The same seed gives the same wave.
int32_t periodic_noise(uint32_t seed, int32_t period, int32_t x256);

// Fixed pseudo-random sequence (a 32-bit linear congruential generator with
// the output taken from its high bits): the same seed gives the same art.
struct art_rng {
    uint32_t state;
    explicit art_rng(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // 0 .. bound-1
    int32_t below(int32_t bound) {
        return bound <= 0 ? 0 : static_cast<int32_t>(next() % static_cast<uint32_t>(bound));
    }
    // lo .. hi inclusive
    int32_t range(int32_t lo, int32_t hi) { return lo + below(hi - lo + 1); }
};

// A hash of a few integers, for stateless per-position choices.
uint32_t hash3(uint32_t a, uint32_t b, uint32_t c);

// The same in two dimensions, periodic in x only (cells of 256 units).
int32_t periodic_noise_2d(uint32_t seed, int32_t period, int32_t x256, int32_t y256);
