#include <gtest/gtest.h>

#include "common/rng.h"

// A seed must mean the same show on every machine: the sequence is fixed.
TEST(rng, seed_one_gives_the_portable_sequence) {
    ge_srand(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051};
    for (int value : expected) EXPECT_EQ(ge_rand(), value);
}

TEST(rng, reseeding_repeats_and_values_stay_non_negative) {
    ge_srand(0xBEEF);
    int first[64];
    for (int& v : first) v = ge_rand();
    ge_srand(0xBEEF);
    for (int v : first) {
        EXPECT_EQ(ge_rand(), v);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
}
