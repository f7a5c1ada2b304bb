// One frame of each scene at its busiest time, on synthetic pictures and
// synthetic 200-triangle models. The display never waits for a retrace, so
// the figures are the frame functions' own cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/model.h"
#include "clock/tick_clock.h"
#include "common/memory.h"
#include "common/rng.h"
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
std::vector<model_vertex> ball_records;
std::vector<model_vertex> sliver_records;

void use_model(std::vector<model_vertex>& records) {
    const int32_t triangles = static_cast<int32_t>(records.size() / 3);
    loaded_models[0] = {records.data(), triangles};
    loaded_models[1] = {records.data(), triangles};
}

void set_stage() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    set_synthetic_stage(display);
    // A low-polygon ball: 10 bands of 10 quads, 200 triangles, radius 1.
    const auto ball = [](int band, int step) {
        const float lat = 3.1415927f * band / 10 - 1.5707964f, lon = 6.2831853f * step / 10;
        return model_vertex{
            {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)}, {0, 0, 1}, {1, 1, 1}};
    };
    for (int band = 0; band < 10; ++band)
        for (int step = 0; step < 10; ++step) {
            ball_records.push_back(ball(band, step));
            ball_records.push_back(ball(band + 1, step));
            ball_records.push_back(ball(band + 1, step + 1));
            ball_records.push_back(ball(band, step));
            ball_records.push_back(ball(band + 1, step + 1));
            ball_records.push_back(ball(band, step + 1));
        }
    // The worst case for the painter's per-row cost: a ring of 200 slivers.
    for (int q = 0; q < 200; ++q) {
        const float a0 = 6.2831853f * q / 200, a1 = 6.2831853f * (q + 1) / 200;
        const float r0 = 1.0f + 0.3f * std::sin(5.0f * a0), r1 = 1.0f + 0.3f * std::sin(5.0f * a1);
        sliver_records.push_back({{0, 0, 0.4f}, {0, 0, 1}, {1, 1, 1}});
        sliver_records.push_back({{r0 * std::cos(a0), r0 * std::sin(a0), 0}, {0, 0, 1}, {1, 1, 1}});
        sliver_records.push_back({{r1 * std::cos(a1), r1 * std::sin(a1), 0}, {0, 0, 1}, {1, 1, 1}});
    }
    use_model(ball_records);
    current_model = &loaded_models[0];
}

// Runs `frame` at scene time t (shift s) after `entry`, every iteration
// the same frame.
void run_scene(benchmark::State& state, void (*entry)(), void (*frame)(), int shift, int32_t t) {
    set_stage();
    if (entry) entry();
    scene_start_ticks = 0;
    ticks.store(t << shift);
    for (auto _ : state) {
        scene_time = t;
        frame();
        benchmark::DoNotOptimize(vga_buffer[0]);
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same with the clock moving as in the show, 8 ticks a frame (560 Hz
// ticks, 70 Hz frames) over the `span` units of scene time from t, then
// again from t: a scene that keeps what a time gives pays its full cost on
// the frames that start a new time.
void run_scene_moving(benchmark::State& state, void (*entry)(), void (*frame)(), int shift, int32_t t, int32_t span) {
    set_stage();
    if (entry) entry();
    scene_start_ticks = 0;
    int32_t at = t << shift;
    for (auto _ : state) {
        ticks.store(at);
        scene_time = at >> shift;
        frame();
        benchmark::DoNotOptimize(vga_buffer[0]);
        at += 8;
        if (at >= (t + span) << shift) at = t << shift;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_scene0_t400(benchmark::State& s) { run_scene(s, nullptr, scene0_frame, 5, 400); }
void BM_scene1_t350(benchmark::State& s) { run_scene(s, scene1_entry, scene1_frame, 5, 350); }
void BM_scene2_t100(benchmark::State& s) { run_scene(s, scene2_entry, scene2_frame, 4, 100); }
void BM_scene2_t100_moving(benchmark::State& s) { run_scene_moving(s, scene2_entry, scene2_frame, 4, 100, 64); }
void BM_scene3_t650(benchmark::State& s) { run_scene(s, scene3_entry, scene3_frame, 4, 650); }
void BM_scene4_sea_t350(benchmark::State& s) {
    sky_phase = 0;
    run_scene(s, scene4_entry, scene4_frame, 4, 350);
}
void BM_scene4_sky_t700(benchmark::State& s) {
    run_scene(
        s, scene4_entry,
        [] {
            sky_phase = 2;
            scene4_frame();
        },
        4, 700);
}
void BM_scene5_t1100(benchmark::State& s) { run_scene(s, scene5_entry, scene5_frame, 3, 1100); }
void BM_scene6_stack_t1500(benchmark::State& s) {
    set_stage();
    use_model(ball_records);
    run_scene(s, nullptr, scene6_frame, 3, 1500);
}
void BM_scene6_tumble_t3500(benchmark::State& s) {
    set_stage();
    use_model(ball_records);
    run_scene(s, nullptr, scene6_frame, 3, 3500);
}
void BM_scene6_stack_slivers_t1500(benchmark::State& s) {
    set_stage();
    use_model(sliver_records);
    run_scene(s, nullptr, scene6_frame, 3, 1500);
    use_model(ball_records);
}
void BM_scene8_t500(benchmark::State& s) { run_scene(s, scene8_entry, scene8_frame, 4, 500); }
// The sine mask alone, as scene 3 (modulus 8, a picture into the frame) and
// scene 1 (modulus 32, in place) call it; an odd clock reaches the last row.
void BM_sine_mask_merge(benchmark::State& state) {
    set_stage();
    const int32_t modulus = static_cast<int32_t>(state.range(0));
    scene_time = 1;
    for (auto _ : state) {
        sine_mask_merge(modulus == 8 ? fb : vga_buffer, vga_buffer, 201, 37, modulus);
        benchmark::DoNotOptimize(vga_buffer[0]);
    }
}

}  // namespace

BENCHMARK(BM_scene0_t400);
BENCHMARK(BM_scene1_t350);
BENCHMARK(BM_scene2_t100);
BENCHMARK(BM_scene2_t100_moving);
BENCHMARK(BM_scene3_t650);
BENCHMARK(BM_scene4_sea_t350);
BENCHMARK(BM_scene4_sky_t700);
BENCHMARK(BM_scene5_t1100);
BENCHMARK(BM_scene6_stack_t1500);
BENCHMARK(BM_scene6_tumble_t3500);
BENCHMARK(BM_scene6_stack_slivers_t1500);
BENCHMARK(BM_scene8_t500);
BENCHMARK(BM_sine_mask_merge)->Arg(8)->Arg(32);
BENCHMARK_MAIN();
