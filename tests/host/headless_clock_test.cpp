/*
 * Checks that game ticks keep an exact ratio to the emulated screen refresh and to the sound
 * chip's sample count. The host or scheduler is driven by hand, so no real time passes in the
 * expected values. The callbacks take no arguments and report through the globals below, which
 * each test resets before it starts the clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/headless.h"
#include "host/tick_scheduler.h"

namespace {

int32_t tick_count = 0;
void count_tick() { ++tick_count; }

// Tick j falls in refresh k when j / rate <= k x 359200 / 25175000 seconds.
int64_t ticks_after(int64_t refreshes, int64_t rate) { return refreshes * 359200 * rate / 25175000; }

TEST(headless_clock, each_retrace_runs_the_ticks_of_one_refresh) {
    for (int32_t rate : {560, 1000}) {
        headless_host host;
        tick_count = 0;
        host.start(rate, count_tick);
        for (int k = 1; k <= 7009; ++k) {
            host.wait_retrace();
            if (k == 1 || k == 70 || k == 7009) {
                // The total is compared, not the ticks of one retrace, so a lost fraction would
                // add up: at 560 Hz a refresh holds 7.99 ticks, giving 7 after one refresh and 559
                // after 70.
                ASSERT_EQ(tick_count, ticks_after(k, rate)) << rate << " " << k;
            }
        }
        host.stop();
        host.wait_retrace();  // stopped: no more ticks
        EXPECT_EQ(tick_count, ticks_after(7009, rate));
    }
}

TEST(headless_clock, text_frames_take_one_refresh) {
    headless_host host;
    tick_count = 0;
    host.start(1000, count_tick);
    host.text_frame_presented();
    host.text_frame_presented();
    EXPECT_EQ(host.refreshes(), 2u);
    EXPECT_EQ(tick_count, ticks_after(2, 1000));
}

// A chip that only counts the samples it is asked for.
class counting_chip : public opl_emulator {
public:
    void write(uint8_t, uint8_t) override {}
    void render(int16_t* out, size_t n) override {
        for (size_t i = 0; i < n; ++i) out[i] = 0;
        rendered += n;
    }
    uint32_t sample_rate() const override { return 49716; }
    uint64_t rendered = 0;
};

counting_chip* chip_under_test = nullptr;
std::vector<uint64_t> sample_at_tick;
// Stores how many samples came before this tick, so chip_under_test must be set before the clock
// starts.
void record_tick() { sample_at_tick.push_back(chip_under_test->rendered); }

TEST(tick_scheduler, each_tick_runs_at_its_sample_position) {
    counting_chip chip;
    chip_under_test = &chip;
    sample_at_tick.clear();
    tick_scheduler s;
    s.attach_chip(&chip, nullptr, nullptr);
    s.start(560, record_tick);
    // An audio device asking for odd-sized buffers must see the same ticks.
    uint64_t requested = 0;
    for (int i = 0; i < 500; ++i) {
        requested += 97 + (i % 5) * 311;
        s.render_until_sample(requested);
    }
    ASSERT_GT(sample_at_tick.size(), 100u);
    for (size_t i = 0; i < sample_at_tick.size(); ++i) {
        const uint64_t j = i + 1;
        // The division rounds up: tick 1 is due at sample 88.78 and so runs after 89 samples.
        ASSERT_EQ(sample_at_tick[i], (j * 49716 + 559) / 560) << "tick " << j;
    }
    EXPECT_EQ(chip.rendered, requested);
}

TEST(tick_scheduler, sound_does_not_change_which_ticks_a_refresh_runs) {
    counting_chip chip;
    chip_under_test = &chip;
    sample_at_tick.clear();
    headless_host with_sound;
    with_sound.attach_sound(&chip, nullptr, nullptr);
    with_sound.start(560, record_tick);
    for (int k = 0; k < 1000; ++k) with_sound.wait_retrace();
    EXPECT_EQ(static_cast<int64_t>(sample_at_tick.size()), ticks_after(1000, 560));
    with_sound.stop();
    // the sound runs on to the moment the clock stopped
    EXPECT_EQ(chip.rendered, 1000ull * 359200 * 49716 / 25175000);
}

}  // namespace
