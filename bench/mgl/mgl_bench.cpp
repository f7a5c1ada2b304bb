// Scene 7's frame (draw plus copy to the screen) and raw triangle throughput
// of each rasterizer variant.

#include <benchmark/benchmark.h>

#include <cstring>

#include "clock/tick_clock.h"
#include "imfplay/show_reset.h"
#include "mgl/mgl.h"
#include "mgl/ramp.h"
#include "mgl/raster.h"
#include "platform/vga.h"
#include "scene7_play.h"
#include "scenes/scene7_state.h"
#include "scenes/scenes.h"
#include "state/show_state.h"

namespace {

// The scene as the show plays it.
void scene7_frame_bench(benchmark::State& state) {
    play_scene7(state);
    state.SetItemsProcessed(state.iterations());
    // play_scene7 leaves the scene set up when its loop ends, so it is torn down here.
    scene7_exit();
}
BENCHMARK(scene7_frame_bench)->Unit(benchmark::kMicrosecond);

// Triangles of about 200 pixels scattered over a 320 x 200 target.
void triangles_bench(benchmark::State& state) {
    // Bit 4 is texture, 2 smooth shading and 1 depth test; variant 5 is texture with depth test.
    const int16_t variant = static_cast<int16_t>(state.range(0));
    mgl_shutdown();
    mgl_init(320, 200);
    mgl_clear_framebuffer(0);
    mgl_clear_zbuffer();
    static uint8_t texels[64 * 64];
    for (int i = 0; i < 64 * 64; ++i) texels[i] = static_cast<uint8_t>(i * 7);
    mgl_bind_texture(64, 64, texels);
    uint16_t flags = 0;
    if (variant & 4) flags |= MGL_TEXTURE;
    if (variant & 2) flags |= MGL_SMOOTH;
    if (variant & 1) flags |= MGL_DEPTH_TEST;
    mgl_context.flags = flags;
    mgl_shade_levels(63);
    mgl_begin(MGL_TRIANGLES);
    // Checks that the flags really selected the variant the result will be labelled with.
    if (raster_variant() != variant) state.SkipWithError("wrong variant");

    mgl_vtx tri[3] = {};
    int64_t n = 0;
    for (auto _ : state) {
        // The steps share no factor with 290 or 180, so every position gets used. The largest
        // corner is (309, 199), so each triangle stays inside the target.
        const float x = static_cast<float>((n * 37) % 290), y = static_cast<float>((n * 23) % 180);
        const float z = static_cast<float>((n % 97) / 100.0);
        const float corners[3][2] = {{x, y}, {x, y + 20}, {x + 20, y + 20}};
        for (int k = 0; k < 3; ++k) {
            tri[k].x = corners[k][0];
            tri[k].y = corners[k][1];
            tri[k].z = z;
            tri[k].s = k * 0.3f;
            tri[k].t = k * 0.2f;
            tri[k].intensity = k * 0.4f;
            tri[k].color = 64;
        }
        raster_polygon(tri, 3);
        // Every 1024 triangles the depth buffer is emptied; otherwise old depths would reject more
        // and more pixels. This happens in all variants.
        if ((++n & 1023) == 0) mgl_clear_zbuffer();
    }
    state.SetItemsProcessed(state.iterations());
    // 200 is the area of a right triangle with legs of 20, not a count of pixels written.
    state.counters["pixels/s"] = benchmark::Counter(200.0 * state.iterations(), benchmark::Counter::kIsRate);
    mgl_shutdown();
}
BENCHMARK(triangles_bench)->DenseRange(0, 7)->ArgName("variant");

}  // namespace
