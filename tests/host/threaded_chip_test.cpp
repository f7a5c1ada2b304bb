#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/headless.h"
#include "host/threaded_chip.h"
#include "host/tick_scheduler.h"

namespace {

// A chip whose every sample depends on all writes and samples before it, so
// that any write applied at another sample, lost or reordered changes the
// output; it also logs the calls it gets.
class history_chip : public opl_emulator {
public:
    void write(uint8_t reg, uint8_t value) override {
        state_ = state_ * 1000003u + (static_cast<uint32_t>(reg) << 8 | value);
        calls.push_back(0x10000u | static_cast<uint32_t>(reg) << 8 | value);
    }
    void render(int16_t* out, size_t n) override {
        for (size_t i = 0; i < n; ++i) {
            state_ = state_ * 1103515245u + 12345u;
            out[i] = static_cast<int16_t>(state_ >> 16);
        }
        calls.push_back(static_cast<uint32_t>(n));
    }
    uint32_t sample_rate() const override { return 49716; }
    std::vector<uint32_t> calls;

private:
    uint32_t state_ = 1;
};

void collect(void* context, const int16_t* samples, size_t count) {
    auto* out = static_cast<std::vector<int16_t>*>(context);
    out->insert(out->end(), samples, samples + count);
}

// Music-like traffic: a few writes per tick, some ticks silent.
sound_chip* g_busy_chip = nullptr;
uint32_t g_tick = 0;
void busy_tick() {
    ++g_tick;
    for (uint32_t k = 0; k < g_tick % 4; ++k)
        g_busy_chip->write(static_cast<uint8_t>(0xA0 + k), static_cast<uint8_t>(g_tick * 7 + k));
}

struct run_result {
    std::vector<int16_t> samples;
    std::vector<uint32_t> calls;
};

// The headless clock over `refreshes` retraces at `rate`, writes before the
// clock starts and after it stops, with the chip direct or threaded.
run_result play(bool threaded, int32_t rate, int refreshes) {
    history_chip chip;
    run_result r;
    headless_host host;
    if (threaded) host.attach_sound_thread(&chip, collect, &r.samples);
    else host.attach_sound(&chip, collect, &r.samples);
    g_busy_chip = host.backends().chip;
    g_tick = 0;
    g_busy_chip->write(0x01, 0x20);  // before the clock, as the start-up silence
    host.start(rate, busy_tick);
    for (int k = 0; k < refreshes; ++k) host.wait_retrace();
    host.stop();
    g_busy_chip->write(0xB0, 0x00);  // after the clock, as the shutdown silence
    r.calls = chip.calls;
    return r;
}

struct threaded_case {
    const char* name;
    int32_t rate;
    int refreshes;
};
void PrintTo(const threaded_case& c, std::ostream* os) { *os << c.name; }

class threaded_chip_runs : public testing::TestWithParam<threaded_case> {};

TEST_P(threaded_chip_runs, give_the_samples_and_calls_of_a_direct_run) {
    const threaded_case& c = GetParam();
    const run_result direct = play(false, c.rate, c.refreshes);
    const run_result threaded = play(true, c.rate, c.refreshes);
    ASSERT_FALSE(direct.samples.empty());
    EXPECT_EQ(threaded.samples, direct.samples);
    EXPECT_EQ(threaded.calls, direct.calls);
}

// Long enough for many hand-overs between the threads, and a run with one
// refresh only (everything in the last hand-over).
INSTANTIATE_TEST_SUITE_P(rates, threaded_chip_runs,
                         testing::Values(threaded_case{"imf_long", 560, 3000}, threaded_case{"dro_long", 1000, 3000},
                                         threaded_case{"one_refresh", 560, 1}),
                         [](const testing::TestParamInfo<threaded_case>& i) { return std::string(i.param.name); });

TEST(threaded_chip, after_finish_calls_go_straight_to_the_chip_and_sink) {
    history_chip chip;
    std::vector<int16_t> samples;
    threaded_chip front(chip, collect, &samples);
    front.write(0x20, 0x01);
    int16_t unused[8];
    front.render(unused, 8);
    front.finish();
    EXPECT_EQ(samples.size(), 8u);
    front.finish();  // a second time changes nothing
    front.write(0x40, 0x02);
    front.render(unused, 4);
    EXPECT_EQ(samples.size(), 12u);
    EXPECT_EQ(chip.calls, (std::vector<uint32_t>{0x12001u, 8u, 0x14002u, 4u}));
}

TEST(threaded_chip, destruction_waits_for_the_record) {
    history_chip chip;
    std::vector<int16_t> samples;
    {
        threaded_chip front(chip, collect, &samples);
        int16_t unused[1];
        for (int i = 0; i < 20000; ++i) front.render(unused, 1);
    }
    EXPECT_EQ(samples.size(), 20000u);
}

}  // namespace
