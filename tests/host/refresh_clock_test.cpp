/*
 * Checks the conversion between refresh numbers and nanoseconds in both directions, and then the
 * clock that waits on real time with it.
 */
#include <gtest/gtest.h>

#include "host/refresh_clock.h"

namespace {

TEST(refresh_clock, runs_at_seventy_point_zero_eight_six_hertz) {
    // 125875 refreshes last exactly 1796 s (800 x 449 / 25.175 MHz each).
    EXPECT_EQ(refresh_start_ns(0), 0);
    EXPECT_EQ(refresh_start_ns(125875), 1796000000000LL);
    EXPECT_EQ(refresh_start_ns(1), 14268123);
    // Hundreds of days in, the boundaries still come from the exact ratio.
    EXPECT_EQ(refresh_start_ns(125875ull * 20000), 1796000000000LL * 20000);
    // This is day 415. Multiplying the refresh number by 359200 and by a thousand million would no
    // longer fit in 64 bits here.
    EXPECT_EQ(refresh_start_ns(125875ull * 20000 + 1), 1796000000000LL * 20000 + 14268123);
}

TEST(refresh_clock, waits_for_the_next_start_never_the_current_one) {
    for (uint64_t k : {1ull, 2ull, 3ull, 70ull, 1007ull, 125875ull, 9999999ull}) {
        const int64_t start = refresh_start_ns(k);
        EXPECT_EQ(next_refresh_after(start - 1), k) << k;
        EXPECT_EQ(next_refresh_after(start), k + 1) << k;  // at a start: the following one
        EXPECT_EQ(next_refresh_after(start + 1), k + 1) << k;
        // Start times are whole nanoseconds, so refresh 1 starts at 14268123 rather than
        // 14268123.14. An inverse that ignored this cut would still report refresh 0 at that
        // moment.
        EXPECT_EQ(refresh_at(start), k) << k;
        EXPECT_EQ(refresh_at(start - 1), k - 1) << k;
    }
    EXPECT_EQ(next_refresh_after(0), 1u);
    // Refresh 0 starts at 0, so it is still ahead of a negative time.
    EXPECT_EQ(next_refresh_after(-5), 0u);
}

TEST(refresh_clock, wait_next_returns_at_the_start_of_the_refresh) {
    refresh_clock clock;
    const uint64_t before = clock.current();
    const uint64_t k = clock.wait_next();
    EXPECT_GT(k, before);
    // Only lower bounds are checked, so a busy machine that wakes late does not fail the test.
    EXPECT_GE(clock.now_ns(), refresh_start_ns(k));
}

}  // namespace
