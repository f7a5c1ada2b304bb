#pragma once
// The progress line of a long capture: scene, frame and the show's own time,
// rewritten in place between carriage returns. It goes to standard error, so
// the show's log on standard output stays as it is, and says nothing at all
// when that stream is not a terminal (a log file, a pipe, CI).

#include <cstdint>
#include <cstdio>
#include <string>

// The whole show from the default start lasts about this many ticks at
// either rate (its scenes' lengths are counted in ticks): 180185 with IMF
// music, 180306 with DRO.
constexpr int32_t show_length_ticks = 180200;

// How far a run will go, for the time left; 0 where it is not known.
struct progress_goal {
    uint32_t frames = 0;  // --frames
    int32_t ticks = 0;    // the show's length, when it runs from its default start
};

struct progress_line {
    std::FILE* stream = nullptr;
    progress_goal goal;
    int64_t started_ns = 0;      // steady clock at the start
    bool terminal = false;       // false: every call is silent
    size_t shown_length = 0;     // characters on the line now
    int64_t last_shown_ns = -1;  // steady clock of the last rewrite
    int16_t scene = 0;           // the latest values, for the final rewrite
    uint32_t frame = 0;
    int32_t ticks = 0;
    int32_t timer_rate = 0;
    bool updated = false;
};

// "scene 6  frame 14250  show time 3:23.45"; the time is ticks / timer_rate,
// truncated to hundredths (0 while timer_rate is not set). With
// `left_seconds` >= 0, "  1:05 left" follows (whole seconds, rounded up).
std::string progress_text(int16_t scene, uint32_t frame, int32_t ticks, int32_t timer_rate, double left_seconds = -1);

// The time a run still needs, from the share of its goal done in `elapsed`
// seconds; -1 while there is too little to go by (no goal, nothing done yet,
// or less than half a second measured).
double progress_time_left(const progress_goal& goal, uint32_t frame, int32_t ticks, double elapsed);

void progress_begin(progress_line& line, std::FILE* stream, progress_goal goal = {});
// Rewrites the line at most ten times a second; the frames between are only
// remembered.
void progress_update(progress_line& line, int16_t scene, uint32_t frame, int32_t ticks, int32_t timer_rate);
// Shows the latest values and ends the line.
void progress_end(progress_line& line);
