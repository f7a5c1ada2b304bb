// What the headless frame loop pays for the sound per second of show: the
// chip rendering on the loop's own thread, against the chip on its own
// thread (the loop only records the requests; the figure includes waiting
// for the chip at the end, so it is the whole run's wall time).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/headless.h"
#include "music/opl_emulator.h"

namespace {

sound_chip* g_chip = nullptr;
uint32_t g_tick = 0;

// A few register writes per tick, about what the show's music makes.
void music_like_tick() {
    ++g_tick;
    if (g_tick % 3 == 0) {
        const uint8_t channel = static_cast<uint8_t>(g_tick / 3 % 9);
        g_chip->write(static_cast<uint8_t>(0xA0 + channel), static_cast<uint8_t>(g_tick));
        g_chip->write(static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(0x20 | (g_tick >> 4 & 0x1F)));
    }
}

void discard(void*, const int16_t*, size_t) {}

// One second of show (70 refreshes at 560 ticks per second) per iteration.
void run(benchmark::State& state, bool threaded) {
    auto chip = make_opl_emulator(default_opl_core(), opl_native_rate);
    chip->write(0x01, 0x20);
    for (auto _ : state) {
        headless_host host;
        if (threaded) host.attach_sound_thread(chip.get(), discard, nullptr);
        else host.attach_sound(chip.get(), discard, nullptr);
        g_chip = host.backends().chip;
        host.start(560, music_like_tick);
        for (int k = 0; k < 70; ++k) host.wait_retrace();
        host.stop();
    }
    state.counters["show_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_sound_on_the_frame_loop(benchmark::State& s) { run(s, false); }
void BM_sound_on_its_own_thread(benchmark::State& s) { run(s, true); }

}  // namespace

BENCHMARK(BM_sound_on_the_frame_loop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sound_on_its_own_thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
