// The frames of scenes 0-5 and 8 and the sine mask as the page computes
// them, in node: the cases of bench/scenes (the same synthetic pictures,
// times and clock), timed without Google Benchmark, which the web build
// does not have. Set beside `scenes_bench` on the same core, each case gives
// the page's time against the native build's (AVX2 clones). Built by the
// web build on demand (target web_scenes_bench, the page's own objects):
//   cmake --build build-emscripten --target web_scenes_bench
//   taskset -c N node build-emscripten/src/web/web_scenes_bench.js [ROUNDS [CASE]]
// (CASE: only the cases whose names start with it, as for a profile with
// node --cpu-prof of a build linked with --profiling-funcs.)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock/tick_clock.h"
#include "platform/backend.h"
#include "platform/vga.h"
#include "platform/xms.h"
#include "scene_stage.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"
#include "synthetic_stage.h"

namespace {

silent_display display;

struct bench_case {
    const char* name;
    void (*entry)();
    void (*frame)();
    int shift;
    int32_t t;
    int32_t span;  // > 0: the clock moves 8 ticks a frame over this much scene time
};

void scene4_sky_frame() {
    sky_phase = 2;
    scene4_frame();
}
void scene4_sea_entry() {
    scene4_entry();
    sky_phase = 0;
}
void mask_in_place() {
    scene_time = 1;
    sine_mask_merge(vga_buffer, vga_buffer, 201, 37, 32);
}
void mask_from_picture() {
    scene_time = 1;
    sine_mask_merge(fb, vga_buffer, 201, 37, 8);
}

const bench_case cases[] = {
    {"scene0_t400", nullptr, scene0_frame, 5, 400, 0},
    {"scene1_t350", scene1_entry, scene1_frame, 5, 350, 0},
    {"scene2_t100", scene2_entry, scene2_frame, 4, 100, 0},
    {"scene2_t100_moving", scene2_entry, scene2_frame, 4, 100, 64},
    {"scene3_t650", scene3_entry, scene3_frame, 4, 650, 0},
    {"scene4_sea_t350", scene4_sea_entry, scene4_frame, 4, 350, 0},
    {"scene4_sky_t700", scene4_entry, scene4_sky_frame, 4, 700, 0},
    {"scene5_t1100", scene5_entry, scene5_frame, 3, 1100, 0},
    {"scene8_t500", scene8_entry, scene8_frame, 4, 500, 0},
    {"sine_mask_merge/8", nullptr, mask_from_picture, 0, 1, 0},
    {"sine_mask_merge/32", nullptr, mask_in_place, 0, 1, 0},
};

// Microseconds a frame over `frames` frames of the case.
double frame_us(const bench_case& c, int frames) {
    if (c.entry) c.entry();
    scene_start_ticks = 0;
    int32_t at = c.t << c.shift;
    ticks.store(at);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        if (c.span > 0) {
            ticks.store(at);
            scene_time = at >> c.shift;
            at += 8;
            if (at >= (c.t + c.span) << c.shift) at = c.t << c.shift;
        } else {
            scene_time = c.t;
        }
        c.frame();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e6 / frames;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const std::string only = argc > 2 ? argv[2] : "";
    set_synthetic_stage(display);
    for (const bench_case& c : cases) {
        if (std::string(c.name).rfind(only, 0) != 0) continue;
        frame_us(c, 200);  // past the engine's first compilers
        std::vector<double> us;
        for (int r = 0; r < rounds; ++r) us.push_back(frame_us(c, 200));
        std::sort(us.begin(), us.end());
        std::printf("%-20s %8.2f us a frame (%.2f..%.2f), %.1fk frames/s, median of %d rounds\n", c.name,
                    us[us.size() / 2], us.front(), us.back(), 1e3 / us[us.size() / 2], rounds);
    }
    return 0;
}
