#pragma once
// Scene 7 as the show plays it, for the benchmarks: 70 frames per second on
// the 560 Hz clock, from its start to the end of the show, then again from a
// fresh set-up.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "clock/tick_clock.h"
#include "imfplay/show_reset.h"
#include "scenes/scene7_state.h"
#include "scenes/scenes.h"
#include "state/show_state.h"

inline void fresh_scene7() {
    scene7_exit();
    show_reset();
    scene7_setup();
}

// One frame per iteration of `state`; the set-up between two plays is not
// timed.
inline void play_scene7(benchmark::State& state) {
    fresh_scene7();
    int32_t t = 0;
    for (auto _ : state) {
        ticks.store(t);
        scene7_frame();
        t += 8;
        if (!demo_running) {
            state.PauseTiming();
            fresh_scene7();
            t = 0;
            state.ResumeTiming();
        }
    }
}
