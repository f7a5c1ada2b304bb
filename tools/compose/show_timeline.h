#pragma once
// Where the show's scenes begin and end on the tick clock, derived from the
// scene order: each scene's clock shift, its end test and how its hand-over
// frame is paced. Ticks count from the start of the tick clock.

#include <cstdint>
#include <vector>

struct scene_span {
    int16_t scene = 0;
    int32_t entered = 0;  // ticks when the frame loop starts its entry actions
    int32_t start = 0;    // scene_start_ticks, when the entry actions are done
    int32_t end = 0;      // when its successor is entered (or the show ends)
};

struct show_timeline {
    int32_t rate = 0;                // tick clock in Hz: 560 (IMF) or 1000 (DRO)
    std::vector<scene_span> scenes;  // in show order
    int32_t end_tick = 0;            // ticks when the last scene sees its time is up
};

// The show played from its default start (scene 2) at `rate` Hz, assuming
// each frame takes one display refresh of 70.086 Hz, as the headless clock
// runs it. On real hardware every boundary can move by a frame or two.
show_timeline compute_show_timeline(int32_t rate);

// ticks after `refreshes` display refreshes at `rate` Hz.
int32_t ticks_after_refreshes(int64_t refreshes, int32_t rate);
