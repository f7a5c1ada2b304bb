#pragma once
// From the score to groups of register writes: each note, release or drum
// hit becomes the writes that set it up followed by the write that sounds
// it, wanted at the tick of its step.

#include <cstdint>
#include <vector>

#include "score.h"
#include "show_timeline.h"

struct opl_write {
    uint8_t reg = 0;
    uint8_t value = 0;
};

// Writes that belong together; the last one is wanted at `anchor`, the
// others as close before it as the one-write-per-tick player allows.
struct write_group {
    int32_t anchor = 0;
    int lane = 0;         // 0..8 a melodic channel, rhythm_lane, global_lane
    bool sounds = false;  // the last write starts a note or a drum
    int section = -1;     // index into score::sections, -1 before the first
    std::vector<opl_write> writes;
};

constexpr int rhythm_lane = 9;
constexpr int global_lane = 10;
constexpr int lane_count = 11;

struct section_span {
    int32_t start = 0;        // first tick of the section (its scene is entered)
    int32_t end = 0;          // first tick of the next one
    double step_ticks = 0.0;  // length of one step
};

struct arrangement {
    std::vector<section_span> spans;  // one per section, in IMF ticks
    std::vector<write_group> groups;  // in the order they were made: per lane chronological
    int32_t release_tick = 0;         // where every note is released at the end
};

// Checks the score against the show (one section per scene, in show order;
// instruments, patterns and lengths) and lays it on `timeline`. Throws
// score_error naming the offending line.
arrangement arrange_score(const score& s, const show_timeline& timeline);
