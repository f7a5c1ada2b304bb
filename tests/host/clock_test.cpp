#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/fallback_clock.h"
#include "host/locking_chip.h"
#include "host/stream_clock.h"
#include "host/timer_clock.h"

namespace {

// ---- the tick the clocks run: counts, and notices overlapping calls ----

std::atomic<uint64_t> g_ticks{0};
std::atomic<int> g_inside{0};
std::atomic<bool> g_overlapped{false};

void counting_tick() {
    if (g_inside.fetch_add(1) != 0) g_overlapped = true;
    g_ticks.fetch_add(1);
    g_inside.fetch_sub(1);
}

void reset_ticks() {
    g_ticks = 0;
    g_inside = 0;
    g_overlapped = false;
}

// A clock that jumps straight to each deadline, and now and then stalls for
// a long while, as a descheduled thread would.
class fake_port : public clock_port {
public:
    explicit fake_port(int64_t stall_every, int64_t stall_ns) : stall_every_(stall_every), stall_ns_(stall_ns) {}
    int64_t now_ns() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!any_) first_ = now_;
        any_ = true;
        last_ = now_;
        return now_;
    }
    void sleep_until_ns(int64_t deadline) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (deadline > now_) now_ = deadline;
        if (stall_every_ && ++sleeps_ % stall_every_ == 0) now_ += stall_ns_;
    }
    void wake() override {}
    void rearm() override {}
    int64_t elapsed_at_last_look() {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_ - first_;
    }
    int64_t last_look() {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }

private:
    std::mutex mutex_;
    int64_t now_ = 123456789;  // not zero: the clock counts from its start
    int64_t first_ = 0, last_ = 0;
    bool any_ = false;
    int64_t stall_every_, stall_ns_;
    int64_t sleeps_ = 0;
};

void run_until(uint64_t ticks) {
    while (g_ticks.load() < ticks) std::this_thread::yield();
}

struct timer_case {
    int32_t rate;
    int64_t stall_every, stall_ns;
};

class timer_clock_test : public testing::TestWithParam<timer_case> {};

// Whatever the stalls, the ticks run equal the ticks due by the clock's last
// reading: floor(elapsed x rate), none lost, none early, never overlapping.
TEST_P(timer_clock_test, runs_every_due_tick_by_its_clock) {
    const timer_case& c = GetParam();
    reset_ticks();
    fake_port port(c.stall_every, c.stall_ns);
    timer_clock clock(port);
    clock.start(c.rate, counting_tick);
    run_until(20000);
    clock.stop();
    const uint64_t after_stop = g_ticks.load();
    const int64_t elapsed = port.elapsed_at_last_look();
    EXPECT_EQ(clock.ticks_run(), after_stop);
    EXPECT_EQ(after_stop, static_cast<uint64_t>(elapsed) * static_cast<uint64_t>(c.rate) / 1000000000ull);
    EXPECT_FALSE(g_overlapped.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_ticks.load(), after_stop);  // stopped means stopped
}

INSTANTIATE_TEST_SUITE_P(rates, timer_clock_test,
                         testing::Values(timer_case{560, 0, 0}, timer_case{1000, 0, 0},
                                         timer_case{560, 97, 250000000},    // a quarter-second stall now and then
                                         timer_case{1000, 13, 3000000000},  // three-second stalls
                                         timer_case{7, 0, 0}),
                         [](const testing::TestParamInfo<timer_case>& info) {
                             return "rate" + std::to_string(info.param.rate) +
                                    (info.param.stall_every ? "_stalling" : "") + "_" + std::to_string(info.index);
                         });

TEST(timer_clock_test, keeps_up_with_the_real_clock) {
    reset_ticks();
    timer_clock clock;
    const auto begin = std::chrono::steady_clock::now();
    clock.start(1000, counting_tick);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clock.stop();
    const double elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    // Never ahead of the time that passed; behind only by what a loaded
    // machine can hold a thread up.
    EXPECT_LE(static_cast<double>(g_ticks.load()), elapsed_ms + 1);
    EXPECT_GE(static_cast<double>(g_ticks.load()), 300 * 0.5);
    EXPECT_FALSE(g_overlapped.load());
}

TEST(timer_clock_test, stop_without_start_and_restart) {
    reset_ticks();
    fake_port port(0, 0);
    timer_clock clock(port);
    clock.stop();
    clock.start(1000, counting_tick);
    run_until(100);
    clock.stop();
    clock.start(1000, counting_tick);  // counts from zero again
    run_until(g_ticks.load() + 100);
    clock.stop();
    EXPECT_GE(clock.ticks_run(), 100u);
    EXPECT_LT(clock.ticks_run(), g_ticks.load());
}

// ---- the stream clock ----

// Emits its own running sample count as the sample values and remembers at
// which sample each register write arrived.
class recording_chip : public opl_emulator {
public:
    explicit recording_chip(uint32_t rate) : rate_(rate) {}
    void write(uint8_t reg, uint8_t value) override { writes.push_back({samples, reg, value}); }
    void render(int16_t* out, size_t n) override {
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(samples++ & 0x7FFF);
    }
    uint32_t sample_rate() const override { return rate_; }

    struct write_record {
        uint64_t at_sample;
        uint8_t reg, value;
    };
    std::vector<write_record> writes;
    uint64_t samples = 0;

private:
    uint32_t rate_;
};

recording_chip* g_chip_for_tick = nullptr;
uint64_t g_stream_ticks = 0;
void writing_tick() {
    ++g_stream_ticks;
    g_chip_for_tick->write(static_cast<uint8_t>(g_stream_ticks), 0x20);
}

// Ticks j at sample ceil(j x sr / rate): the first `samples` samples hold
// every tick whose position lies before their end.
uint64_t ticks_due_before(uint64_t samples, uint64_t sr, uint64_t rate) {
    uint64_t j = 0;
    while (((j + 1) * sr + rate - 1) / rate < samples) ++j;
    return j;
}

struct stream_case {
    int32_t rate;
    std::vector<size_t> buffers;  // sizes the device asks for, repeated
};

class stream_clock_test : public testing::TestWithParam<stream_case> {};

TEST_P(stream_clock_test, ticks_land_on_their_samples_whatever_the_buffer_sizes) {
    const stream_case& c = GetParam();
    recording_chip chip(49716);
    stream_clock clock(chip);
    g_chip_for_tick = &chip;
    g_stream_ticks = 0;

    std::vector<int16_t> buffer(8192);
    clock.fill(buffer.data(), 300);  // before the start: sound, no ticks
    EXPECT_EQ(g_stream_ticks, 0u);
    const uint64_t offset = chip.samples;

    clock.start(c.rate, writing_tick);
    uint64_t total = 0;
    for (int round = 0; total < 3 * 49716; ++round) {
        const size_t n = c.buffers[round % c.buffers.size()];
        clock.fill(buffer.data(), n);
        // The device gets exactly the chip's samples, in order.
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(buffer[i], static_cast<int16_t>((offset + total + i) & 0x7FFF));
        total += n;
        ASSERT_EQ(g_stream_ticks, ticks_due_before(total, 49716, static_cast<uint64_t>(c.rate)));
    }
    // Each tick's write took effect at its own sample position.
    ASSERT_EQ(chip.writes.size(), g_stream_ticks);
    for (size_t k = 0; k < chip.writes.size(); ++k) {
        const uint64_t j = k + 1;
        EXPECT_EQ(chip.writes[k].at_sample - offset, (j * 49716 + c.rate - 1) / c.rate) << "tick " << j;
    }
    EXPECT_EQ(clock.ticks_run(), g_stream_ticks);

    clock.stop();
    const uint64_t stopped_at = g_stream_ticks;
    clock.fill(buffer.data(), 4096);
    EXPECT_EQ(g_stream_ticks, stopped_at);  // sound goes on, ticks do not
    EXPECT_EQ(chip.samples, offset + total + 4096);
}

INSTANTIATE_TEST_SUITE_P(buffers, stream_clock_test,
                         testing::Values(stream_case{560, {512}}, stream_case{1000, {512}},
                                         stream_case{560, {1}}, stream_case{1000, {4096, 7, 1, 333}},
                                         stream_case{560, {89, 88}}),
                         [](const testing::TestParamInfo<stream_case>& info) {
                             std::string name = "rate" + std::to_string(info.param.rate) + "_buffers";
                             for (size_t n : info.param.buffers) name += "_" + std::to_string(n);
                             return name;
                         });

// ---- the locking chip ----

// Notices two threads inside it at once.
class overlap_chip : public opl_emulator {
public:
    void write(uint8_t, uint8_t) override { enter(); }
    void render(int16_t* out, size_t n) override {
        enter();
        for (size_t i = 0; i < n; ++i) out[i] = 0;
    }
    uint32_t sample_rate() const override { return 49716; }
    std::atomic<bool> overlapped{false};
    std::atomic<uint64_t> calls{0};

private:
    void enter() {
        if (inside_.fetch_add(1) != 0) overlapped = true;
        volatile int spin = 0;
        for (int i = 0; i < 200; ++i) spin = spin + i;
        ++calls;
        inside_.fetch_sub(1);
    }
    std::atomic<int> inside_{0};
};

TEST(locking_chip, writes_and_renders_from_two_threads_never_overlap) {
    overlap_chip inner;
    locking_chip chip(inner);
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        int16_t buffer[64];
        while (!done.load()) chip.render(buffer, 64);
    });
    for (int i = 0; i < 200000; ++i) chip.write(static_cast<uint8_t>(i), 0);
    done = true;
    renderer.join();
    EXPECT_FALSE(inner.overlapped.load());
    EXPECT_GT(inner.calls.load(), 200000u);
    EXPECT_EQ(chip.sample_rate(), 49716u);
}

locking_chip* g_locked_for_tick = nullptr;
void locked_writing_tick() { g_locked_for_tick->write(0xB0, 0x20); }

// The tick handler writes the chip from inside the stream's render, on the
// same thread: that must not wait for itself.
TEST(locking_chip, tick_writes_from_inside_the_stream_do_not_deadlock) {
    recording_chip inner(49716);
    locking_chip chip(inner);
    stream_clock clock(chip);
    g_locked_for_tick = &chip;
    clock.start(1000, locked_writing_tick);
    std::vector<int16_t> buffer(49716);
    std::thread audio([&] { clock.fill(buffer.data(), buffer.size()); });
    audio.join();
    clock.stop();
    EXPECT_EQ(inner.writes.size(), 999u);  // tick 1000 falls on sample 49716, the next buffer's first
}


// ---- the fallback from the stream to the timer ----

struct fallback_case {
    int32_t rate;
    size_t buffer;        // samples per device request
    int buffers_before;   // requests served before the device goes away
};

class fallback_clock_test : public testing::TestWithParam<fallback_case> {};

// The stream runs the first ticks, the timer the rest, as one clock that
// started with the show: together exactly the ticks due by the timer's last
// look at its clock, none twice, none lost at the switch, and the stream
// runs none after it.
TEST_P(fallback_clock_test, the_timer_carries_on_from_the_streams_last_tick) {
    const fallback_case& c = GetParam();
    reset_ticks();
    recording_chip chip(49716);
    stream_clock stream(chip);
    fake_port port(0, 0);
    timer_clock timer(port);
    fallback_clock clock(&stream, timer);
    ASSERT_TRUE(clock.on_primary());

    std::vector<int16_t> buffer(c.buffer);
    clock.start(c.rate, counting_tick);
    for (int k = 0; k < c.buffers_before; ++k) stream.fill(buffer.data(), buffer.size());
    const uint64_t by_stream = g_ticks.load();
    ASSERT_EQ(by_stream, ticks_due_before(c.buffer * c.buffers_before, 49716, static_cast<uint64_t>(c.rate)));

    const int64_t switched_at = port.now_ns();  // the fake time moves only when the timer sleeps
    clock.primary_lost();
    EXPECT_FALSE(clock.on_primary());
    EXPECT_TRUE(clock.running());
    run_until(by_stream + 3000);
    stream.fill(buffer.data(), buffer.size());  // a late request of the closing device
    clock.stop();
    const uint64_t total = g_ticks.load();
    EXPECT_EQ(timer.ticks_run(), total);
    const uint64_t rate = static_cast<uint64_t>(c.rate);
    const int64_t origin = switched_at - static_cast<int64_t>(by_stream * 1000000000ull / rate);
    EXPECT_EQ(total, static_cast<uint64_t>(port.last_look() - origin) * rate / 1000000000ull);
    EXPECT_GE(total, by_stream + 3000);
    EXPECT_FALSE(g_overlapped.load());
}

INSTANTIATE_TEST_SUITE_P(switches, fallback_clock_test,
                         testing::Values(fallback_case{560, 512, 40}, fallback_case{1000, 512, 40},
                                         fallback_case{560, 4096, 1}, fallback_case{1000, 333, 0},
                                         fallback_case{560, 89, 977}),
                         [](const testing::TestParamInfo<fallback_case>& info) {
                             return "rate" + std::to_string(info.param.rate) + "_buffer" +
                                    std::to_string(info.param.buffer) + "_after" +
                                    std::to_string(info.param.buffers_before);
                         });

// Without a sound device, or with one lost before the show starts, the
// timer runs every tick from the start and the stream none.
TEST(fallback_clock_test, without_a_stream_the_timer_runs_the_show) {
    for (bool lost_before_start : {false, true}) {
        reset_ticks();
        recording_chip chip(49716);
        stream_clock stream(chip);
        fake_port port(0, 0);
        timer_clock timer(port);
        fallback_clock clock(lost_before_start ? &stream : nullptr, timer);
        if (lost_before_start) clock.primary_lost();
        const int64_t started_at = port.now_ns();
        clock.start(1000, counting_tick);
        std::vector<int16_t> buffer(4096);
        stream.fill(buffer.data(), buffer.size());
        run_until(500);
        clock.stop();
        EXPECT_EQ(stream.ticks_run(), 0u) << lost_before_start;
        EXPECT_EQ(timer.ticks_run(), g_ticks.load());
        EXPECT_EQ(g_ticks.load(), static_cast<uint64_t>(port.last_look() - started_at) / 1000000u);
        clock.primary_lost();  // nothing left to lose
        EXPECT_FALSE(clock.running());
    }
}

}  // namespace
