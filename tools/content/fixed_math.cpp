/*
 * Integer building blocks for the generators: sine and cosine, square root, rounded division,
 * blending, hashing and smooth noise. Sine folds angles into a quarter-wave table built on first
 * use, and the 2D noise blends two 1D waves whose cell values come from the hash. Only that
 * constant table outlives a call, so equal arguments give equal results.
 */
#include "fixed_math.h"

#include <array>

namespace {

// pi in Q28
constexpr int64_t pi_q28 = 843314857;

// sin of a quarter turn in 1024 steps, from its Taylor series in Q28 fixed
// point: eleven terms leave an error far below one output unit.
std::array<int32_t, 1025> build_quarter_sine() {
    std::array<int32_t, 1025> table{};
    for (int32_t a = 0; a <= 1024; ++a) {
        int64_t x = static_cast<int64_t>(a) * pi_q28 / 2048;  // a/1024 of pi/2
        int64_t x2 = (x * x) >> 28;
        int64_t term = x;
        int64_t sum = x;
        for (int k = 1; k <= 6; ++k) {
            // Each term comes from the last: k = 1 divides by 2 * 3, k = 2 by 4 * 5, giving
            // x^3/3!, x^5/5! with alternating signs.
            term = -((term * x2) >> 28) / ((2 * k) * (2 * k + 1));
            sum += term;
        }
        int64_t scaled = (sum + (int64_t{1} << 13)) >> 14;  // Q28 to Q14
        table[a] = static_cast<int32_t>(scaled > trig_one ? trig_one : scaled);
    }
    table[1024] = trig_one;
    return table;
}

const std::array<int32_t, 1025>& quarter_sine() {
    static const std::array<int32_t, 1025> table = build_quarter_sine();
    return table;
}

}  // namespace

int32_t isin(int32_t angle) {
    int32_t a = angle % angle_units;
    // % keeps the sign of the dividend, so -512 becomes 3584 here.
    if (a < 0) a += angle_units;
    const auto& q = quarter_sine();
    if (a <= 1024) return q[a];
    if (a <= 2048) return q[2048 - a];
    // The third quarter mirrors the first with its sign flipped: 2560 reads -q[512], which is
    // -11585.
    if (a <= 3072) return -q[a - 2048];
    return -q[4096 - a];
}

int32_t icos(int32_t angle) { return isin(angle + 1024); }

uint32_t isqrt(uint64_t value) {
    uint64_t root = 0;
    uint64_t bit = uint64_t{1} << 62;
    while (bit > value) bit >>= 2;
    // Finds one root bit per pass, from the top. For 10, bit 4 leaves 6 and bit 1 leaves 1, giving
    // root 3; for 0 the loop is skipped.
    while (bit != 0) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<uint32_t>(root);
}

// c must not be zero and a * b must fit in 64 bits. Rounding works on magnitudes: -7 * 1 / 2 gives
// (7 + 1) / 2 = 4, then -4.
int64_t mul_div_round(int64_t a, int64_t b, int64_t c) {
    int64_t n = a * b;
    bool negative = (n < 0) != (c < 0);
    int64_t un = n < 0 ? -n : n;
    int64_t uc = c < 0 ? -c : c;
    int64_t q = (un + uc / 2) / uc;
    return negative ? -q : q;
}

// t is not clamped, so values outside 0..range extrapolate beyond a and b.
int32_t mix(int32_t a, int32_t b, int32_t t, int32_t range) {
    return a + static_cast<int32_t>(mul_div_round(b - a, t, range));
}

uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

int32_t periodic_noise(uint32_t seed, int32_t period, int32_t x256) {
    int32_t span = period * 256;
    int32_t x = x256 % span;
    if (x < 0) x += span;
    int32_t cell = x >> 8;
    int32_t frac = x & 255;
    int32_t a = static_cast<int32_t>(hash3(seed, static_cast<uint32_t>(cell), 17) & 0xFFFF);
    // The wrap closes the loop: with period 4, cell 3 blends toward cell 0.
    int32_t b = static_cast<int32_t>(hash3(seed, static_cast<uint32_t>((cell + 1) % period), 17) & 0xFFFF);
    // smoothstep 3f^2 - 2f^3 in 1/256 units
    int32_t s = (frac * frac * (3 * 256 - 2 * frac)) >> 16;
    return a + (((b - a) * s) >> 8);
}

int32_t periodic_noise_2d(uint32_t seed, int32_t period, int32_t x256, int32_t y256) {
    int32_t row = y256 >> 8;
    int32_t frac = y256 & 255;
    // The row number goes into the seed, so neighbouring y cells share the wave on their common
    // edge and join without a step.
    int32_t a = periodic_noise(hash3(seed, static_cast<uint32_t>(row), 5), period, x256);
    int32_t b = periodic_noise(hash3(seed, static_cast<uint32_t>(row + 1), 5), period, x256);
    int32_t s = (frac * frac * (3 * 256 - 2 * frac)) >> 16;
    return a + (((b - a) * s) >> 8);
}
