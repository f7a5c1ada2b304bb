#pragma once
// OPL2 output: register writes to the sound chip and the music step the tick
// handler runs on every interrupt.

#include <cstdint>

constexpr uint16_t opl_port = 0x388;

// Low 8 bits of reg to the address port, value to the data port.
void opl_write(uint16_t reg, uint8_t value);
// Every register 0..255 written with 0, ascending.
void opl_silence();
// The music schedule: ticks from which the next event is due. The step
// advances it; start-up zeroes it with the tick counter.
extern int32_t next_event_tick;

// One step per tick, run at tick `now`: if now >= next_event_tick, play at
// most one event of demo_music and advance next_event_tick by its delay.
void music_step(int32_t now);
// The step's current event and the schedule back to program start (for
// tests and a second run).
void music_step_reset();
