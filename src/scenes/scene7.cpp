// Scene 7: a row of coarse, lit, checker-textured tori flies toward the
// viewer; nothing clears the picture, so old tori leave dissolving trails.
// The last scene of the show: it fades out and ends it.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "clock/tick_clock.h"
#include "common/convert.h"
#include "common/hot.h"
#include "mgl/mgl.h"
#include "mgl/mglgen.h"
#include "mgl/pixmap.h"
#include "mgl/ramp.h"
#include "platform/vga.h"
#include "scenes/scene7_state.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

#ifndef GE_USE_PPM_TEXTURE
#define GE_USE_PPM_TEXTURE 0
#endif

scene7_module scene7;

namespace {

constexpr bool use_ppm_texture = GE_USE_PPM_TEXTURE != 0;
constexpr int16_t tori_in_row = 7;

void load_ramp_palette() {
    const uint8_t* pal = ramp_palette();
    for (int16_t i = 0; i < ramp_palette_size(); ++i) set_dac_entry(i, pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
}

// Setting up the start-up texture and the ramps; false when the texture file
// cannot be loaded.
bool setup_texture_and_palette() {
    if constexpr (use_ppm_texture) {
        scene7.setup_texture = pixmap_load("tex.ppm");
        if (!scene7.setup_texture) return false;
        ramp_build();
        pixmap_load_pixels(scene7.setup_texture);
    } else {
        ramp_add_color(255, 255, 255);
        ramp_add_color(255, 0, 0);
        ramp_add_color(0, 204, 0);
        ramp_add_color(0, 0, 204);
        ramp_build();
        scene7.red_ramp = ramp_lookup(255, 0, 0);
        scene7.white_ramp = ramp_lookup(255, 255, 255);
        scene7.setup_texture = pixmap_checker(128, 128, 3, 3, scene7.red_ramp, scene7.white_ramp);
    }
    scene7.texture = scene7.setup_texture;
    return true;
}

void bind(const pixmap* pm) {
    // A texture that could not be made must not be sampled: binding nothing
    // makes the batches of this draw fall back to untextured shading.
    if (pm) mgl_bind_texture(pm->width, pm->height, pm->texels);
    else mgl_bind_texture(0, 0, nullptr);
}

void fade_step(int32_t step) {
    uint8_t* pal = ramp_palette();
    for (int16_t i = 0; i < ramp_palette_size(); ++i) {
        uint8_t* c = pal + i * 3;
        for (int k = 0; k < 3; ++k)
            if (c[k] != 0) c[k] = static_cast<uint8_t>(c[k] > step ? c[k] - step : 0);
        set_dac_entry(i, c[0], c[1], c[2]);
    }
}

// Each pixel ANDed with its right neighbour's old value, so the trails
// dissolve; the last pixel keeps its own. 32 bytes a step on AVX2.
GE_HOT void decay_trails(uint8_t* px) {
    for (int32_t i = 0; i < frame_bytes - 1; ++i) px[i] = static_cast<uint8_t>(px[i] & px[i + 1]);
}

}  // namespace

int16_t scene7_setup() {
    if (mgl_init(320, 200) != 0) {
        std::fputs("mgl init failed\n", stderr);
        return -1;
    }
    scene7.target = mgl_framebuffer();
    // A set-up that fails here leaves the renderer without its projection,
    // culling and depth test: the scene then draws nothing, as without a
    // renderer (the untransformed tori would fill the screen many times over
    // in every frame).
    if (!setup_texture_and_palette()) return -1;
    scene7.renderer_ready = true;

    mgl_enable(MGL_TEXTURE);
    scene7.levels = ramp_levels();
    load_ramp_palette();

    mgl_enable(MGL_CULL_FACE);
    mgl_enable(MGL_DEPTH_TEST);
    mgl_enable(MGL_SMOOTH);
    mgl_shade_levels(static_cast<int16_t>(scene7.levels - 1));
    mgl_enable(MGL_LIGHTING);

    mgl_light_intensity(0, 1.0f);
    mgl_light_position(0, -0.5f, 0.5f, 1.0f, 0.0f);

    mgl_matrix_mode(MGL_PROJECTION);
    mgl_load_identity();
    mgl_perspective(45.0f, 1.6f, 0.01f, 100.0f);

    bind(scene7.texture);
    mgl_clear_framebuffer(0);
    mgl_clear_zbuffer();
    scene7_draw();
    return 0;
}

void scene7_entry() {
    std::memset(vga_buffer, 0, frame_bytes);
    std::memset(fb, 0, frame_bytes);
    present_frame();
    load_ramp_palette();
}

void scene7_frame() {
    scene_time = (read_ticks() >> 4) - (scene_start_ticks >> 4);
    if (scene_time > 1500) demo_running = 0;
    if (scene_time > 800) fade_step(trunc_i32((scene_time - 800) * 0.1));
    wait_retrace();
    // Without a renderer, or with one whose set-up failed, nothing is drawn;
    // the scene still keeps its clock, its fade and the end of the show.
    if (scene7.renderer_ready) scene7_draw();
}

void scene7_draw() {
    const float t = static_cast<float>(scene7.frames + 0.01);

    if (++scene7.decay_phase >= 2) {
        decay_trails(scene7.target);
        scene7.decay_phase = 0;
    }

    const float tunnel = static_cast<float>(t * 0.9);
    if (scene7.first_draw) {
        mgl_clear_framebuffer(0);
        scene7.first_draw = false;
    }

    // The shared scene time becomes eleven times itself for the rest of the
    // frame; scene7_frame recomputes it from the ticks before every draw.
    scene_time = trunc_i32(scene_time + scene_time * 10.0);
    const int32_t sped_up = scene_time;

    mgl_clear_zbuffer();

    scene7.texture = pixmap_checker(trunc_i16(sped_up * 0.002 + 4.0), trunc_i16(sped_up * 0.0005 + 4.0), 2, 2,
                                    scene7.red_ramp, scene7.white_ramp);
    mgl_enable(MGL_TEXTURE);
    bind(scene7.texture);

    mgl_matrix_mode(MGL_MODELVIEW);
    float v = 0.0f;  // kept from torus to torus: the far ones reuse the last near one's
    for (int16_t k = scene7.first_torus; k < scene7.first_torus + tori_in_row;) {
        mgl_load_identity();
        const float u = k;
        float d = static_cast<float>(-30.0 - 4.0 * u + tunnel);
        if (d >= -1.5f) {
            // Reached the viewer: never drawn again, and the row moves on.
            ++scene7.first_torus;
            ++k;
            continue;
        }
        if (d >= -10.0f) v = static_cast<float>(d + 10.0);
        if (sped_up > 9000) d = static_cast<float>(d + (sped_up - 9000) * 0.1);
        mgl_translate(0.0f, 0.0f, d);
        mgl_rotate(static_cast<float>(sped_up * 0.01), 1.0f, 0.0f, 0.0f);
        mgl_rotate(static_cast<float>(90.0 + 90.0 * std::sin(t * 0.01 + u * 0.1)), 0.0f, 1.0f, 0.0f);
        mglgen_torus(1.0f, static_cast<float>(0.35 - 0.025 * v), static_cast<int16_t>(trunc_i16(u * 0.05) + 3), 3);
        ++k;
    }

    copy_to_vga(scene7.target);

    pixmap_free(scene7.texture);
    scene7.texture = nullptr;
    ++scene7.frames;
}

void scene7_exit() {
    mgl_shutdown();
    scene7.renderer_ready = false;
    scene7.target = nullptr;
    // The start-up texture is replaced by the first draw and never bound
    // again; it is released here rather than left behind.
    pixmap_free(scene7.setup_texture);
    scene7.setup_texture = nullptr;
    set_video_mode(3);
}

void scene7_reset() {
    scene7.red_ramp = 0;
    scene7.white_ramp = 0;
    scene7.levels = 0;
    scene7.frames = 0;
    scene7.first_torus = 0;
    scene7.decay_phase = 0;
    scene7.first_draw = true;
}
