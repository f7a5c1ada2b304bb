#pragma once
// Scene 7 as the show plays it: frames at 70 per second of a 560 Hz clock
// (8 ticks apart) from tick 0 until the show ends, at most 5000 of them.

#include "clock/tick_clock.h"
#include "scenes/scenes.h"
#include "state/show_state.h"

inline int scene7_play_to_the_end() {
    int frames = 0;
    for (int32_t t = 0; demo_running && frames < 5000; t += 8, ++frames) {
        ticks.store(t);
        scene7_frame();
    }
    return frames;
}
