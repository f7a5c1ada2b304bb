#pragma once
// The tick clock: a periodic callback at timer_rate that counts ticks, keeps
// the (simulated) system clock chained at its standard rate and plays the
// music step.

#include <cstdint>

constexpr uint32_t pit_input_hz = 1193182;

// The divisor the interval timer would be programmed with.
uint32_t pit_divisor(int32_t rate);
// Steps 2 to 5 of the interrupt handler.
void tick_handler();
// Starts the platform's tick source at timer_rate; the caller has zeroed
// ticks, bios_period_count and next_event_tick.
void tick_start();
void tick_stop();
bool tick_clock_running();
