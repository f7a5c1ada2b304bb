/*
 * Pins down two tools that other tests lean on: making a chosen allocation fail, and counting the
 * bytes still held.
 */
#include <gtest/gtest.h>

#include "common/memory.h"

TEST(memory, the_chosen_allocation_fails_and_only_that_one) {
    alloc_fail_at(2);
    void* first = ge_malloc(10);
    void* second = ge_malloc(10);
    void* third = ge_calloc(4, 4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    ge_free(first);
    ge_free(third);
    alloc_fail_at(0);
}

TEST(memory, live_bytes_follow_allocations_and_frees) {
    const size_t before = ge_live_bytes();
    void* a = ge_malloc(64000);
    void* b = ge_calloc(3, 256);
    // The count adds requested sizes: calloc contributes 3 * 256 = 768, with no allocator
    // overhead.
    EXPECT_EQ(ge_live_bytes(), before + 64000 + 768);
    ge_free(a);
    EXPECT_EQ(ge_live_bytes(), before + 768);
    ge_free(b);
    ge_free(nullptr);
    EXPECT_EQ(ge_live_bytes(), before);
}

TEST(memory, calloc_overflow_is_refused) { EXPECT_EQ(ge_calloc(SIZE_MAX / 2, 4), nullptr); }
