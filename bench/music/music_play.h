#pragma once
// Plays a music file the way the show's headless WAV output does: the real
// reader and music step on the tick clock's rate, the emulated chip
// rendered up to each tick's sample position by the host's tick scheduler.

#include <cstdint>
#include <string>

#include "host/tick_scheduler.h"

struct music_play_result {
    bool opened = false;
    int32_t timer_rate = 0;
    uint64_t ticks = 0;    // until the end of the data
    uint64_t samples = 0;  // rendered
};

// Until the reader reaches the end of the data; `chip` may be null (decoding
// and pacing only).
music_play_result play_music_file(const std::string& path, opl_emulator* chip, tick_scheduler::sample_sink sink,
                                  void* context);
