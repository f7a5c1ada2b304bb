/*
 * Calls the timer interrupt handler directly, with no real timer, and checks when it passes
 * control on to the previous handler. The handler's state is global, so each test that calls it
 * first sets the rate and zeroes the tick and chaining counters. The divisor check needs none of
 * that state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/tick_clock.h"
#include "music/opl.h"

namespace {

struct chaining_case {
    int32_t rate;
    // A prefix of the expected calls; chained covers the whole run. At 560 Hz a period lasts 65536
    // / 2130, about 30.8 interrupts, so gaps are mostly 31 with an occasional 30, as from 124 to
    // 154.
    std::vector<int32_t> first_calls;  // pre-increment counts of the first chained calls
    int32_t interrupts;
    uint32_t chained;
};
void PrintTo(const chaining_case& c, std::ostream* os) { *os << c.rate << " Hz"; }

class chaining : public testing::TestWithParam<chaining_case> {};

// The previous handler keeps the system clock at its standard 18.2 Hz: it is
// called whenever a new whole period of 65536 timer cycles has elapsed.
TEST_P(chaining, previous_handler_runs_once_per_standard_period) {
    const chaining_case& c = GetParam();
    timer_rate = c.rate;
    ticks.store(0);
    bios_period_count = 0;
    bios_chain_calls = 0;
    next_event_tick = 0x7FFFFFFF;  // keep the music step quiet
    std::vector<int32_t> calls;
    for (int32_t i = 0; i < c.interrupts; ++i) {
        const int32_t before = read_ticks();
        const uint32_t chained = bios_chain_calls;
        tick_handler();
        EXPECT_EQ(read_ticks(), before + 1);
        if (bios_chain_calls != chained) calls.push_back(before);
    }
    // Stops here if too few calls were recorded, since the loop below indexes calls by the
    // expected list's length.
    ASSERT_GE(calls.size(), c.first_calls.size());
    for (size_t i = 0; i < c.first_calls.size(); ++i) EXPECT_EQ(calls[i], c.first_calls[i]);
    EXPECT_EQ(bios_chain_calls, c.chained);
}

INSTANTIATE_TEST_SUITE_P(rates, chaining,
                         testing::Values(chaining_case{560, {31, 62, 93, 124, 154, 185, 216, 247}, 10800, 351},
                                         chaining_case{1000, {55, 110, 165, 220}, 10000, 182}),
                         [](const testing::TestParamInfo<chaining_case>& info) {
                             return "hz" + std::to_string(info.param.rate);
                         });

TEST(tick_clock, first_interrupt_only_acknowledges) {
    timer_rate = 560;
    ticks.store(0);
    bios_period_count = 0;
    bios_chain_calls = 0;
    tick_handler();
    EXPECT_EQ(bios_chain_calls, 0u);
    EXPECT_EQ(read_ticks(), 1);
}

TEST(tick_clock, divisors_of_the_two_rates) {
    // The quotient is cut, not rounded: 1193182 / 560 is about 2130.7.
    EXPECT_EQ(pit_divisor(560), 2130u);
    EXPECT_EQ(pit_divisor(1000), 1193u);
}

}  // namespace
