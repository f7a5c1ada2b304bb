/*
 * Counts timer ticks and drives the music from them. Each tick publishes the new count, works out
 * whether another standard timer period has passed, and then steps the music with that count.
 */
#include "clock/tick_clock.h"

#include "music/opl.h"
#include "platform/backend.h"

std::atomic<int32_t> ticks{0};
int32_t timer_rate = 560;
int32_t bios_period_count = 0;
uint32_t bios_chain_calls = 0;

namespace {
bool g_running = false;
}

uint32_t pit_divisor(int32_t rate) { return pit_input_hz / static_cast<uint32_t>(rate); }

void tick_handler() {
    const int32_t before = ticks.load(std::memory_order_relaxed);
    // Whole standard periods (65536 timer input cycles) since tick_start.
    const int64_t n = static_cast<int64_t>(before) * pit_input_hz / (int64_t{timer_rate} * 65536);
    // Release pairs with the acquire in read_ticks.
    ticks.store(before + 1, std::memory_order_release);
    if (static_cast<int32_t>(n) == bios_period_count) {
        // end of interrupt acknowledged; nothing else to do here
    } else {
        // At a rate of 560, n first reaches 1 when `before` is 31 (31 * 1193182 / 36700160), so
        // about every 31st tick lands here.
        bios_period_count = static_cast<int32_t>(n);
        ++bios_chain_calls;  // the previous handler keeps the system clock
    }
    music_step(before + 1);
}

void tick_start() {
    bios_chain_calls = 0;
    g_running = true;
    if (platform().clock) platform().clock->start(timer_rate, tick_handler);
}

void tick_stop() {
    // Makes a second stop, or one before any start, do nothing.
    if (!g_running) return;
    if (platform().clock) platform().clock->stop();
    g_running = false;
}

bool tick_clock_running() { return g_running; }

void tick_clock_reset() {
    tick_stop();
    ticks.store(0);
    timer_rate = 560;
    bios_period_count = 0;
    bios_chain_calls = 0;
}
