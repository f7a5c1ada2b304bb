#pragma once
// Lays the write groups on the tick clock, one write per tick, as the show's
// player plays them: the write that sounds a note on its tick when it can,
// its set-up writes on free ticks just before it.

#include <cstdint>
#include <vector>

#include "arrange.h"

struct timed_write {
    int32_t tick = 0;  // the tick on which the player writes it (first tick: 1)
    uint8_t reg = 0;
    uint8_t value = 0;
    int section = -1;  // the section whose music it belongs to
};

struct schedule_stats {
    int sounding_groups = 0;
    int on_time = 0;    // sounding writes on their step's tick
    int max_early = 0;  // ticks a sounding write came before its step
    int max_late = 0;   // ticks a sounding write came after its step
    int fillers = 0;    // register-0 writes that carry waits over 65535 ticks
};

struct schedule_result {
    std::vector<timed_write> writes;  // strictly increasing ticks
    schedule_stats stats;
};

// The longest wait one IMF record can carry.
constexpr int32_t longest_wait = 65535;

schedule_result schedule_groups(const arrangement& a);

// The same writes in the same order on another tick clock: each section's
// ticks stretched onto the matching section of `to` (the DRO show's scenes
// last a few ticks more or less than the IMF show's), then nudged so no two
// share a tick.
std::vector<timed_write> retime_writes(const std::vector<timed_write>& writes, const std::vector<section_span>& from,
                                       const std::vector<section_span>& to, int32_t from_release, int32_t to_release);
