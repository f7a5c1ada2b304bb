#pragma once
// The whole tool: score text in, music.dat (IMF type 1, 560 Hz) and
// music.dro (DRO 2.0, 1000 Hz) out.

#include <cstdint>
#include <string>
#include <vector>

#include "arrange.h"
#include "schedule.h"
#include "show_timeline.h"

constexpr int32_t imf_rate = 560;
constexpr int32_t dro_rate = 1000;

struct composition {
    std::vector<uint8_t> imf;  // music.dat
    std::vector<uint8_t> dro;  // music.dro
    show_timeline imf_timeline, dro_timeline;
    std::vector<section_span> imf_spans, dro_spans;
    std::vector<timed_write> imf_writes, dro_writes;  // the same writes on each clock
    schedule_stats stats;
};

// Throws score_error, with the score's file and line, for a score that
// cannot become a correct file.
composition compose_music(const std::string& text, const std::string& file);
