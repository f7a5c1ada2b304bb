#pragma once
// The tick clock: a periodic callback at timer_rate that counts ticks, keeps
// the (simulated) system clock chained at its standard rate and plays the
// music step.

#include <atomic>
#include <cstdint>

constexpr uint32_t pit_input_hz = 1193182;

// Written only by the tick handler; the frame loop and the scenes read it
// with single 32-bit loads.
extern std::atomic<int32_t> ticks;
extern int32_t timer_rate;         // 560 for IMF music, 1000 for DRO
extern int32_t bios_period_count;  // standard periods at the last chaining decision
extern uint32_t bios_chain_calls;  // how often the previous handler was called

// Reads `ticks` once.
inline int32_t read_ticks() { return ticks.load(std::memory_order_acquire); }

// The divisor the interval timer would be programmed with.
uint32_t pit_divisor(int32_t rate);
// Steps 2 to 5 of the interrupt handler.
void tick_handler();
// Starts the platform's tick source at timer_rate; the caller has zeroed
// ticks, bios_period_count and next_event_tick.
void tick_start();
void tick_stop();
bool tick_clock_running();
// The counters back to their program-start values (the clock stopped).
void tick_clock_reset();
