#pragma once
// The progress line of a long capture: scene, frame and the show's own time,
// rewritten in place between carriage returns. It goes to standard error, so
// the show's log on standard output stays as it is, and says nothing at all
// when that stream is not a terminal (a log file, a pipe, CI).

#include <cstdint>
#include <cstdio>
#include <string>

struct progress_line {
    std::FILE* stream = nullptr;
    bool terminal = false;           // false: every call is silent
    size_t shown_length = 0;         // characters on the line now
    int64_t last_shown_ns = -1;      // steady clock of the last rewrite
    int16_t scene = 0;               // the latest values, for the final rewrite
    uint32_t frame = 0;
    int32_t ticks = 0;
    int32_t timer_rate = 0;
    bool updated = false;
};

// "scene 6  frame 14250  show time 3:23.45"; the time is ticks / timer_rate,
// truncated to hundredths (0 while timer_rate is not set).
std::string progress_text(int16_t scene, uint32_t frame, int32_t ticks, int32_t timer_rate);

void progress_begin(progress_line& line, std::FILE* stream);
// Rewrites the line at most ten times a second; the frames between are only
// remembered.
void progress_update(progress_line& line, int16_t scene, uint32_t frame, int32_t ticks, int32_t timer_rate);
// Shows the latest values and ends the line.
void progress_end(progress_line& line);
