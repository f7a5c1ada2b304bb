#include "music/opl.h"

#include "music/music_reader.h"
#include "platform/backend.h"

int32_t next_event_tick = 0;

namespace {
// Reused from one interrupt to the next: at the end of the data it still
// holds the last event's delay.
music_event g_event;
}  // namespace

void opl_write(uint16_t reg, uint8_t value) {
    if (sound_chip* chip = platform().chip) chip->write(static_cast<uint8_t>(reg & 0xFF), value);
}

void opl_silence() {
    for (uint16_t r = 0; r <= 255; ++r) opl_write(r, 0);
}

void music_step(int32_t now) {
    if (now < next_event_tick) return;
    const int16_t r = music_read_event(demo_music, g_event);
    if (r == 1 && g_event.reg < 0x100) opl_write(g_event.reg, g_event.value);
    next_event_tick += g_event.delay;
}

void music_step_reset() {
    g_event = music_event{};
    next_event_tick = 0;
}
