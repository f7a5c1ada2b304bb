#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/fallback_clock.h"
#include "host/refresh_clock.h"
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
void PrintTo(const timer_case& c, std::ostream* os) {
    *os << c.rate << " Hz, a stall of " << c.stall_ns << " ns every " << c.stall_every;
}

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

// On refreshes the timer runs, just before each refresh starts, the ticks
// due by that start: every count a frame can read is one the headless
// clock would show at that refresh.
TEST(timer_clock_test, on_refreshes_the_ticks_come_by_refresh_starts) {
    for (int32_t rate : {560, 1000}) {
        reset_ticks();
        fake_port port(0, 0);
        timer_clock clock(port);
        const int64_t epoch = port.now_ns() - 5000000;  // the display's refreshes began a little earlier
        clock.set_refresh_epoch(epoch);
        const int64_t started = port.now_ns();
        clock.start(rate, counting_tick);
        run_until(3000);
        clock.stop();
        const int64_t ahead = port.last_look() + 1000000 - epoch;
        const int64_t refresh_start = epoch + refresh_start_ns(refresh_at(ahead));
        EXPECT_EQ(g_ticks.load(),
                  static_cast<uint64_t>(refresh_start - started) * static_cast<uint64_t>(rate) / 1000000000ull)
            << rate;
        EXPECT_EQ(clock.ticks_run(), g_ticks.load());
    }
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

// A stream clock whose fresh chips are recording chips; `made` is the last.
struct recorded_stream {
    recording_chip* made = nullptr;
    int chips_made = 0;
    stream_clock clock{[this] {
                           auto chip = std::make_unique<recording_chip>(49716);
                           made = chip.get();
                           ++chips_made;
                           return std::unique_ptr<opl_emulator>(std::move(chip));
                       },
                       49716};
};

sound_chip* g_stream_chip = nullptr;
uint64_t g_stream_ticks = 0;
void writing_tick() {
    ++g_stream_ticks;
    g_stream_chip->write(static_cast<uint8_t>(g_stream_ticks), 0x20);
}

uint64_t tick_sample(uint64_t j, uint64_t rate) { return (j * 49716 + rate - 1) / rate; }

// Ticks j at sample ceil(j x sr / rate): the first `samples` samples hold
// every tick whose position lies before their end.
uint64_t ticks_due_before(uint64_t samples, uint64_t sr, uint64_t rate) {
    uint64_t j = 0;
    while (((j + 1) * sr + rate - 1) / rate < samples) ++j;
    return j;
}

// Every write the chip got, in order, at its tick's sample position.
void expect_writes_at_their_ticks(const recording_chip& chip, uint64_t rate, size_t skip_first) {
    for (size_t k = skip_first; k < chip.writes.size(); ++k) {
        const uint64_t j = k - skip_first + 1;
        ASSERT_EQ(chip.writes[k].reg, static_cast<uint8_t>(j)) << "tick " << j;
        ASSERT_EQ(chip.writes[k].at_sample, tick_sample(j, rate)) << "tick " << j;
    }
}

struct stream_case {
    int32_t rate;
    std::vector<size_t> buffers;  // sizes the device asks for, repeated
};
void PrintTo(const stream_case& c, std::ostream* os) {
    *os << c.rate << " Hz, buffers";
    for (size_t n : c.buffers) *os << ' ' << n;
}

class stream_clock_test : public testing::TestWithParam<stream_case> {};

// The device asks in any sizes, at the pace of the chip's rate: it gets
// silence until the show's first sample, then the fresh chip's samples in
// order; each tick's write reaches the chip exactly at its sample position
// (counted from the show's first sample), the writes made before the start
// come first, and after stop() the sound goes on and the ticks do not.
TEST_P(stream_clock_test, ticks_land_on_their_samples_whatever_the_buffer_sizes) {
    const stream_case& c = GetParam();
    recorded_stream r;
    g_stream_chip = &r.clock.chip();
    g_stream_ticks = 0;
    std::vector<int16_t> buffer(8192);
    int64_t now = 1000000000;
    uint64_t asked = 0;
    auto ask = [&](size_t n) {
        r.clock.fill(buffer.data(), n, now);
        asked += n;
        now += static_cast<int64_t>(n * 1000000000ull / 49716);
    };
    ask(300);  // before the start: silence, no ticks, no chip yet
    EXPECT_EQ(r.chips_made, 0);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(buffer[i], 0);
    r.clock.chip().write(0xBD, 0x00);  // the start-up silence

    r.clock.start(c.rate, writing_tick, now);
    ASSERT_EQ(r.chips_made, 1);
    const uint64_t origin = r.clock.show_origin();
    EXPECT_GE(origin, asked);
    uint64_t show = 0;
    for (int round = 0; asked < 3 * 49716; ++round) {
        const size_t n = c.buffers[round % c.buffers.size()];
        const uint64_t first = asked;
        ask(n);
        for (size_t i = 0; i < n; ++i) {
            const uint64_t device = first + i;
            const int16_t want = device < origin ? 0 : static_cast<int16_t>((show++) & 0x7FFF);
            ASSERT_EQ(buffer[i], want) << "device sample " << device;
        }
        // Every tick the samples so far need has run.
        ASSERT_GE(g_stream_ticks, ticks_due_before(show, 49716, static_cast<uint64_t>(c.rate)));
    }
    ASSERT_FALSE(r.made->writes.empty());
    EXPECT_EQ(r.made->writes[0].reg, 0xBD);
    EXPECT_EQ(r.made->writes[0].at_sample, 0u);
    expect_writes_at_their_ticks(*r.made, static_cast<uint64_t>(c.rate), 1);
    EXPECT_EQ(r.clock.ticks_run(), g_stream_ticks);

    r.clock.stop();
    const uint64_t stopped_at = g_stream_ticks;
    ask(4096);
    EXPECT_EQ(g_stream_ticks, stopped_at);  // sound goes on, ticks do not
    EXPECT_EQ(r.made->samples, show + 4096);
}

INSTANTIATE_TEST_SUITE_P(buffers, stream_clock_test,
                         testing::Values(stream_case{560, {512}}, stream_case{1000, {512}}, stream_case{560, {1}},
                                         stream_case{1000, {4096, 7, 1, 333}}, stream_case{560, {89, 88}}),
                         [](const testing::TestParamInfo<stream_case>& info) {
                             std::string name = "rate" + std::to_string(info.param.rate) + "_buffers";
                             for (size_t n : info.param.buffers) name += "_" + std::to_string(n);
                             return name;
                         });

struct smooth_case {
    int32_t rate;
    size_t buffer;
    int64_t jitter_ns;  // each request comes up to this much late
    double device_ppm;  // the device's clock against the nominal rate
    bool on_refreshes;  // the count moves only at refresh starts
};
void PrintTo(const smooth_case& c, std::ostream* os) {
    *os << c.rate << " Hz, buffer " << c.buffer << ", jitter " << c.jitter_ns << " ns, device " << c.device_ppm
        << " ppm" << (c.on_refreshes ? ", on refreshes" : "");
}

class stream_clock_picture : public testing::TestWithParam<smooth_case> {};

// The picture reads the ticks at each refresh of 70.086 Hz. Whatever the
// device's buffer, the count it sees moves by the ideal rate / 70.086 ticks
// plus or minus one on at least 97 of 100 refreshes, the requests never
// have to run a tick themselves once the estimate has settled, the ticks
// keep a fixed distance from the device's requests (no drift, even with a
// device clock slightly off), and the sound is still exact.
TEST_P(stream_clock_picture, the_count_moves_evenly_at_every_refresh) {
    const smooth_case& c = GetParam();
    recorded_stream r;
    g_stream_chip = &r.clock.chip();
    g_stream_ticks = 0;
    r.clock.set_buffer(c.buffer);
    const int64_t t0 = 5000000000;
    if (c.on_refreshes) r.clock.set_refresh_epoch(t0);
    std::vector<int16_t> buffer(c.buffer);
    const double device_rate = 49716.0 * (1 + c.device_ppm * 1e-6);
    uint64_t requests = 0;
    auto request_time = [&](uint64_t k) {
        const int64_t jitter = c.jitter_ns ? static_cast<int64_t>((k * 7919) % 13) * c.jitter_ns / 12 : 0;
        return t0 + static_cast<int64_t>(static_cast<double>(k * c.buffer) * 1e9 / device_rate) + jitter;
    };
    auto refresh_time = [&](uint64_t n) { return t0 + static_cast<int64_t>(n * 1796000000000ull / 125875); };
    // The device runs a while before the show, as at the start prompt.
    uint64_t n = 0;
    auto run_to = [&](int64_t t) {
        while (request_time(requests) <= t) {
            r.clock.fill(buffer.data(), buffer.size(), request_time(requests));
            ++requests;
        }
    };
    for (; refresh_time(n) < t0 + 2000000000; ++n) run_to(refresh_time(n));
    r.clock.start(c.rate, writing_tick, refresh_time(n - 1));
    const uint64_t start_refresh = n;

    const double ideal = c.rate * 1796.0 / 125875.0;
    uint64_t previous = 0, even = 0, counted = 0, late_at_settle = 0;
    double min_gap = 1e18, max_gap = -1e18;
    for (; refresh_time(n) < t0 + 32000000000; ++n) {
        run_to(refresh_time(n));
        // The display's catch-up comes a little after the refresh start.
        r.clock.catch_up(refresh_time(n) + (c.on_refreshes ? static_cast<int64_t>(n % 5) * 1000000 : 0));
        const uint64_t now = r.clock.ticks_run();
        if (n > start_refresh + 1) {
            ++counted;
            if (std::fabs(static_cast<double>(now - previous) - ideal) <= 1.0) ++even;
        }
        if (n == start_refresh + 70 * 3) late_at_settle = r.clock.late_ticks();
        if (n > start_refresh + 70 * 3) {
            // How far the ticks run ahead of what the device has asked for.
            const double gap = static_cast<double>(r.clock.show_origin() + tick_sample(now, c.rate)) -
                               static_cast<double>(requests * c.buffer);
            min_gap = std::min(min_gap, gap);
            max_gap = std::max(max_gap, gap);
        }
        previous = now;
    }
    EXPECT_GE(static_cast<double>(even), 0.97 * static_cast<double>(counted)) << even << " of " << counted;
    EXPECT_EQ(r.clock.late_ticks(), late_at_settle);
    // The distance stays within a buffer and a refresh's worth of samples.
    EXPECT_LT(max_gap - min_gap, static_cast<double>(c.buffer) + 49716.0 / 70 + 2 * c.jitter_ns * 49716e-9 + 64)
        << min_gap << " .. " << max_gap;
    EXPECT_GT(min_gap, 0.0);
    expect_writes_at_their_ticks(*r.made, static_cast<uint64_t>(c.rate), 0);
}

INSTANTIATE_TEST_SUITE_P(devices, stream_clock_picture,
                         testing::Values(smooth_case{560, 256, 0, 0, false}, smooth_case{560, 512, 0, 0, false},
                                         smooth_case{1000, 512, 0, 0, false}, smooth_case{560, 1024, 0, 0, false},
                                         smooth_case{1000, 2048, 0, 0, false}, smooth_case{560, 4096, 0, 0, false},
                                         smooth_case{1000, 4096, 0, 0, false}, smooth_case{560, 512, 3000000, 0, false},
                                         smooth_case{1000, 1024, 5000000, 0, false},
                                         smooth_case{560, 512, 0, 80, false}, smooth_case{1000, 2048, 0, -120, false},
                                         smooth_case{560, 256, 0, 0, true}, smooth_case{560, 512, 2000000, 0, true},
                                         smooth_case{1000, 512, 0, 0, true}, smooth_case{560, 4096, 0, 50, true},
                                         smooth_case{1000, 4096, 4000000, 0, true}),
                         [](const testing::TestParamInfo<smooth_case>& info) {
                             return "rate" + std::to_string(info.param.rate) + "_buffer" +
                                    std::to_string(info.param.buffer) + (info.param.jitter_ns ? "_jitter" : "") +
                                    (info.param.device_ppm != 0 ? "_offrate" : "") +
                                    (info.param.on_refreshes ? "_on_refreshes" : "") + "_" + std::to_string(info.index);
                         });

// A fresh chip for every show: what a show plays does not depend on how
// long the device ran before it, nor on an earlier show.
TEST(stream_clock_test, each_show_starts_on_a_fresh_chip) {
    std::vector<std::vector<int16_t>> shows;
    for (size_t idle : {512u, 165376u, 48000u}) {
        recorded_stream r;
        g_stream_chip = &r.clock.chip();
        std::vector<int16_t> buffer(idle);
        int64_t now = 1000000000;
        r.clock.fill(buffer.data(), idle, now);
        now += static_cast<int64_t>(idle * 1000000000ull / 49716);
        for (int round = 0; round < 2; ++round) {
            g_stream_ticks = 0;
            r.clock.chip().write(0x01, 0x20);
            r.clock.start(560, writing_tick, now);
            const uint64_t origin = r.clock.show_origin();
            std::vector<int16_t> device;
            buffer.assign(1024, 0);
            while (device.size() < origin - idle * (round == 0) + 20000) {
                r.clock.fill(buffer.data(), buffer.size(), now);
                now += static_cast<int64_t>(1024 * 1000000000ull / 49716);
                device.insert(device.end(), buffer.begin(), buffer.end());
            }
            r.clock.stop();
            if (round == 0) {
                shows.emplace_back(device.begin() + static_cast<std::ptrdiff_t>(origin - idle), device.end());
                shows.back().resize(20000);
                ASSERT_EQ(r.made->writes.front().reg, 0x01);
                ASSERT_EQ(r.made->writes.front().at_sample, 0u);
            }
        }
        EXPECT_EQ(r.chips_made, 2);
    }
    EXPECT_EQ(shows[0], shows[1]);
    EXPECT_EQ(shows[0], shows[2]);
}

// ---- the chip between the show's thread and the audio thread ----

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

void silent_tick() {}

// The show writes the chip from its own thread (the shutdown silence comes
// after the clock has stopped) while the audio thread renders it: the
// emulator never has both inside it at once.
TEST(stream_clock_test, writes_from_the_show_and_renders_from_the_device_never_overlap) {
    overlap_chip* made = nullptr;
    stream_clock clock(
        [&made] {
            auto chip = std::make_unique<overlap_chip>();
            made = chip.get();
            return std::unique_ptr<opl_emulator>(std::move(chip));
        },
        49716);
    clock.start(560, silent_tick, 0);
    clock.stop();
    // The device asks for sound once the show writes, the show writes for
    // as long as the device asks. The writes wait in the clock for the
    // device's next fill, which plays them all: a few writes a fill keep
    // the two threads at it together, where writing flat out piled up more
    // writes than the fills could play and the run took seconds, some ten
    // of them on two cores.
    std::atomic<bool> writing{false}, done{false};
    std::atomic<uint64_t> fills{0};
    std::thread audio([&] {
        while (!writing.load()) std::this_thread::yield();
        int16_t buffer[64];
        int64_t now = 0;
        for (int i = 0; i < 20000; ++i) {
            clock.fill(buffer, 64, now += 1287000);
            ++fills;
        }
        done = true;
    });
    uint64_t writes = 0;
    for (; !done.load(); ++writes) {
        clock.chip().write(static_cast<uint8_t>(writes), 0);
        writing = true;
        while (writes >= 4 * fills.load() + 16 && !done.load()) std::this_thread::yield();
    }
    audio.join();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->overlapped.load());
    EXPECT_GT(made->calls.load(), 10000u);
}

sound_chip* g_front_for_tick = nullptr;
void front_writing_tick() { g_front_for_tick->write(0xB0, 0x20); }

// The tick handler writes the chip from inside the stream's render, on the
// same thread: that must not wait for itself.
TEST(stream_clock_test, tick_writes_from_inside_the_stream_do_not_deadlock) {
    recorded_stream r;
    g_front_for_tick = &r.clock.chip();
    r.clock.start(1000, front_writing_tick, 0);
    const uint64_t origin = r.clock.show_origin();
    std::vector<int16_t> buffer(origin + 49716);
    std::thread audio([&] { r.clock.fill(buffer.data(), buffer.size(), 0); });
    audio.join();
    r.clock.stop();
    EXPECT_EQ(r.made->writes.size(), 999u);  // tick 1000 falls on sample 49716, the next buffer's first
}

// ---- the fallback from the stream to the timer ----

struct fallback_case {
    int32_t rate;
    size_t buffer;       // samples per device request
    int buffers_before;  // requests served before the device goes away
};
void PrintTo(const fallback_case& c, std::ostream* os) {
    *os << c.rate << " Hz, buffer " << c.buffer << ", lost after " << c.buffers_before;
}

class fallback_clock_test : public testing::TestWithParam<fallback_case> {};

// The stream runs the first ticks, the timer the rest, as one clock that
// started with the show: together exactly the ticks due by the timer's last
// look at its clock, none twice, none lost at the switch, and the stream
// runs none after it.
TEST_P(fallback_clock_test, the_timer_carries_on_from_the_streams_last_tick) {
    const fallback_case& c = GetParam();
    reset_ticks();
    recorded_stream r;
    stream_clock& stream = r.clock;
    fake_port port(0, 0);
    timer_clock timer(port);
    fallback_clock clock(&stream, timer);
    ASSERT_TRUE(clock.on_primary());

    std::vector<int16_t> buffer(c.buffer);
    clock.start(c.rate, counting_tick);
    const int64_t t0 = 1000000000;
    for (int k = 0; k < c.buffers_before; ++k)
        stream.fill(buffer.data(), buffer.size(), t0 + static_cast<int64_t>(k * c.buffer * 1000000000ull / 49716));
    const uint64_t by_stream = g_ticks.load();
    ASSERT_EQ(by_stream, stream.ticks_run());
    if (c.buffer * c.buffers_before > 3 * 49716 / 10) {
        ASSERT_GT(by_stream, 0u);
    }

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
        recorded_stream r;
        stream_clock& stream = r.clock;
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

// Paused, the device gets silence and no tick runs; afterwards the show
// goes on from the same sample and tick: with the silence taken out, the
// device plays what an unpaused run plays.
TEST(stream_clock_test, a_pause_stops_sound_and_ticks_and_the_show_goes_on_from_there) {
    std::vector<std::vector<int16_t>> played;
    std::vector<uint64_t> ticks_at_end;
    for (int pause_requests : {0, 7, 40}) {
        recorded_stream r;
        g_stream_chip = &r.clock.chip();
        g_stream_ticks = 0;
        r.clock.set_refresh_epoch(0);
        std::vector<int16_t> buffer(512), device;
        int64_t now = 1000000000;
        auto ask = [&] {
            r.clock.fill(buffer.data(), buffer.size(), now);
            now += static_cast<int64_t>(512 * 1000000000ull / 49716);
            r.clock.catch_up(now);
        };
        for (int k = 0; k < 10; ++k) ask();
        r.clock.start(560, writing_tick, now);
        for (int k = 0; k < 60; ++k) {
            ask();
            device.insert(device.end(), buffer.begin(), buffer.end());
        }
        r.clock.set_paused(true);
        const uint64_t held = g_stream_ticks;
        for (int k = 0; k < pause_requests; ++k) {
            ask();
            for (int16_t v : buffer) ASSERT_EQ(v, 0);
        }
        EXPECT_EQ(g_stream_ticks, held);
        r.clock.set_paused(false);
        for (int k = 0; k < 60; ++k) {
            ask();
            device.insert(device.end(), buffer.begin(), buffer.end());
        }
        r.clock.stop();
        played.push_back(device);
        ticks_at_end.push_back(g_stream_ticks);
        expect_writes_at_their_ticks(*r.made, 560, 0);
    }
    EXPECT_EQ(played[1], played[0]);
    EXPECT_EQ(played[2], played[0]);
    // The same time of show, give or take the rounding of the requests'
    // moments to whole nanoseconds.
    EXPECT_NEAR(static_cast<double>(ticks_at_end[1]), static_cast<double>(ticks_at_end[0]), 1.0);
    EXPECT_NEAR(static_cast<double>(ticks_at_end[2]), static_cast<double>(ticks_at_end[0]), 1.0);
}

// Paused on the timer, no tick runs; afterwards the timer carries on from
// the same tick, not from the time that passed.
TEST(fallback_clock_test, a_pause_on_the_timer_holds_the_ticks) {
    reset_ticks();
    timer_clock timer;
    fallback_clock clock(nullptr, timer);
    clock.start(1000, counting_tick);
    run_until(50);
    clock.set_paused(true);
    const uint64_t held = g_ticks.load();
    EXPECT_EQ(timer.ticks_run(), held);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(g_ticks.load(), held);
    const auto resumed = std::chrono::steady_clock::now();
    clock.set_paused(false);
    run_until(held + 20);
    clock.stop();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - resumed).count();
    // Not the 300 ticks of the pause in a burst: about one a millisecond.
    EXPECT_LE(static_cast<double>(g_ticks.load() - held), ms + 5);
    EXPECT_EQ(timer.ticks_run(), g_ticks.load());
    EXPECT_FALSE(g_overlapped.load());
}

}  // namespace
