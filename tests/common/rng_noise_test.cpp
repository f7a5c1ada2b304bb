#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/rng.h"

namespace {

// Span lengths around the generator's 16-step rounds, and a full row.
class noise_fill : public testing::TestWithParam<int32_t> {};

TEST_P(noise_fill, writes_and_leaves_what_one_call_per_pixel_does) {
    const int32_t count = GetParam();
    for (uint32_t seed : {1u, 0u, 0xFFFFFFFFu, 12345u}) {
        ge_srand(seed);
        std::vector<uint8_t> expected(static_cast<size_t>(count) + 2, 0xEE);
        for (int32_t k = 0; k < count; ++k)
            expected[static_cast<size_t>(k) + 1] = static_cast<uint8_t>(0x5C | (ge_rand() % 4));
        const int next = ge_rand();

        ge_srand(seed);
        std::vector<uint8_t> got(static_cast<size_t>(count) + 2, 0xEE);
        ge_rand_noise_fill(got.data() + 1, count, 0x5C);
        EXPECT_EQ(got, expected) << "seed " << seed;  // nothing written outside the span
        EXPECT_EQ(ge_rand(), next) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(lengths, noise_fill, testing::Values(0, 1, 15, 16, 17, 31, 32, 33, 320),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param) + "_pixels";
                         });

// The 16-pixel block: its first `count` bytes and the generator's state
// afterwards are those of `count` calls; the rest of the block is the
// following calls' values, and a block of 0 leaves the generator alone.
class noise_block : public testing::TestWithParam<int32_t> {};

TEST_P(noise_block, matches_one_call_per_pixel_and_moves_the_generator_count_steps) {
    const int32_t count = GetParam();
    for (uint32_t seed : {1u, 0u, 0xFFFFFFFFu, 12345u}) {
        ge_srand(seed);
        uint8_t expected[ge_noise_block];
        for (auto& e : expected) e = static_cast<uint8_t>(0xA0 | (ge_rand() % 4));
        ge_srand(seed);
        for (int32_t k = 0; k < count; ++k) ge_rand();
        const int next = ge_rand();

        ge_srand(seed);
        uint8_t got[ge_noise_block];
        ge_rand_noise_block(got, count, 0xA0);
        EXPECT_TRUE(std::equal(got, got + ge_noise_block, expected)) << "seed " << seed;
        EXPECT_EQ(ge_rand(), next) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(lengths, noise_block, testing::Values(0, 1, 2, 3, 4, 5, 8, 15, 16),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param) + "_pixels";
                         });

}  // namespace
