#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clock/tick_clock.h"
#include "common/memory.h"
#include "imfplay/frame_observer.h"
#include "imfplay/show_reset.h"
#include "mgl/mgl.h"
#include "mgl/pixmap.h"
#include "mgl/ramp.h"
#include "platform/backend.h"
#include "platform/vga.h"
#include "scene7_play.h"
#include "scenes/scene7_state.h"
#include "scenes/scenes.h"
#include "state/show_state.h"

namespace {

class counting_display : public display_backend {
public:
    void wait_retrace() override { ++retraces; }
    void screen_changed(const vga_state&) override {}
    void text_frame_presented() override {}
    int retraces = 0;
};

// Each presented frame's pixels and colours, by the frame log's own hash
// (a loop of the test's own, unoptimised, took half the whole scene's time).
std::vector<uint64_t> presented;
void hash_presented(const presented_frame& f) { presented.push_back(frame_hash(f)); }

// Per torus of one draw: the eye-space distance it was placed at and how
// many vertices it sent.
struct torus_record {
    float distance;
    int vertices;
};
std::vector<torus_record> tori;
bool texture_was_all_red = true;
void record_torus(const mgl_vtx&, const mgl_vtx&) {
    const float d = mgl_current_matrix()[14];
    if (tori.empty() || tori.back().distance != d) tori.push_back({d, 0});
    ++tori.back().vertices;
    const mgl_state& st = mgl_context;
    if (st.tex_width != 4 || st.tex_height != 4 || !st.tex_pixels) texture_was_all_red = false;
    else
        for (int i = 0; i < 16; ++i) texture_was_all_red &= st.tex_pixels[i] == 64;
}

class scene7_test : public testing::Test {
protected:
    void SetUp() override {
        set_platform_backends({&display, nullptr, nullptr, nullptr});
        vga_buffer = static_cast<uint8_t*>(ge_malloc(frame_bytes));
        fb = static_cast<uint8_t*>(ge_malloc(frame_bytes));
        std::memset(vga_buffer, 0x55, frame_bytes);
        std::memset(fb, 0x55, frame_bytes);
        fresh_show();
    }
    void TearDown() override {
        alloc_fail_at(0);
        mgl_set_vertex_observer(nullptr);
        set_frame_observer(nullptr);
        scene7_exit();
        ge_free(vga_buffer);
        ge_free(fb);
        vga_buffer = fb = nullptr;
        set_platform_backends({});
    }
    // Program-start state of everything scene 7 touches (the buffers stay).
    void fresh_show() {
        scene7_exit();
        show_reset();
    }
    // Start-up, then the scene becoming current at tick 0.
    void start() {
        ASSERT_EQ(scene7_setup(), 0);
        scene7_entry();
        scene_start_ticks = 0;
    }
    counting_display display;
};

TEST_F(scene7_test, setup_builds_the_ramps_loads_the_palette_and_draws_once) {
    tori.clear();
    texture_was_all_red = true;
    mgl_set_vertex_observer(record_torus);
    ASSERT_EQ(scene7_setup(), 0);
    mgl_set_vertex_observer(nullptr);

    EXPECT_EQ(scene7.red_ramp, 64);
    EXPECT_EQ(scene7.white_ramp, 0);
    EXPECT_EQ(scene7.levels, 64);
    EXPECT_EQ(mgl_context.shade_levels, 63);
    EXPECT_EQ(mgl_context.flags, MGL_CULL_FACE | MGL_DEPTH_TEST | MGL_SMOOTH | MGL_LIGHTING | MGL_TEXTURE);
    EXPECT_NEAR(mgl_context.light_pos[0][0], -0.408, 1e-3);
    EXPECT_NEAR(mgl_context.light_pos[0][2], 0.816, 1e-3);
    EXPECT_EQ(mgl_render_target.ztile_count, 4);
    EXPECT_EQ(vga.dac[127 * 3], 254 >> 2);  // end of the red ramp
    EXPECT_EQ(vga.dac[191 * 3 + 1], 203 >> 2);

    // The first draw: t = 0.01, T = 0: tori 0..6 from -29.991 down in steps
    // of 4, each a 3 x 3 torus (36 vertices), texture 4 x 4 all red.
    ASSERT_EQ(tori.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        EXPECT_NEAR(tori[k].distance, -29.991f - 4.0f * k, 1e-4) << "torus " << k;
        EXPECT_EQ(tori[k].vertices, 36) << "torus " << k;
    }
    EXPECT_TRUE(texture_was_all_red);
    EXPECT_EQ(scene7.frames, 1u);
    // Only the red ramp was drawn (OR and AND of red-ramp indices stay in it).
    int drawn = 0;
    for (int i = 0; i < frame_bytes; ++i) {
        const uint8_t p = scene7.target[i];
        ASSERT_TRUE(p == 0 || (p >= 64 && p <= 127)) << "pixel " << i << " = " << int(p);
        drawn += p != 0;
    }
    EXPECT_GT(drawn, 50);
    EXPECT_EQ(std::memcmp(vga.graphics, scene7.target, frame_bytes), 0);  // copied to the screen
}

TEST_F(scene7_test, entry_clears_the_frames_presents_black_and_loads_the_ramps) {
    ASSERT_EQ(scene7_setup(), 0);
    std::memset(vga.dac, 0, sizeof vga.dac);
    presented.clear();
    set_frame_observer(hash_presented);
    scene7_entry();
    for (int i = 0; i < frame_bytes; ++i) ASSERT_EQ(vga_buffer[i] | fb[i] | vga.graphics[i], 0) << i;
    EXPECT_EQ(presented.size(), 1u);
    EXPECT_EQ(vga.dac[64 * 3 + 0], 0);
    EXPECT_EQ(vga.dac[63 * 3 + 2], 254 >> 2);
    EXPECT_EQ(vga.dac[255 * 3 + 2], 203 >> 2);
}

TEST_F(scene7_test, the_whole_scene_plays_the_same_twice_and_ends_the_show) {
    std::vector<uint64_t> runs[2];
    int lengths[2];
    for (int run = 0; run < 2; ++run) {
        fresh_show();
        start();
        presented.clear();
        set_frame_observer(hash_presented);
        lengths[run] = scene7_play_to_the_end();
        set_frame_observer(nullptr);
        runs[run] = presented;
    }
    // Scene time passes 1500 at tick 1501 x 16 = 24016, the 3003rd frame.
    EXPECT_EQ(lengths[0], 3003);
    EXPECT_EQ(scene_time, 1501 * 11);  // the last draw's sped-up time
    EXPECT_EQ(runs[0].size(), 3003u);  // that last frame was still drawn and shown
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(display.retraces, 2 * 3003 + 2);  // one per frame, plus each entry's present
    EXPECT_GT(scene7.first_torus, 600);
    // By the end the fade has taken every colour to black.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(ramp_palette()[i], 0) << i;
    // Frames differ from one another (the tori move).
    EXPECT_NE(runs[0][10], runs[0][11]);
}

TEST_F(scene7_test, the_fade_starts_after_800_and_lowers_components_to_zero) {
    start();
    uint8_t* pal = ramp_palette();
    struct {
        int32_t scene_time;
        uint8_t before, after;
    } table[] = {{800, 100, 100}, {801, 100, 100}, {809, 100, 100}, {810, 100, 99},
                 {850, 3, 0},     {850, 0, 0},     {1500, 200, 130}};
    for (const auto& c : table) {
        pal[5 * 3 + 1] = c.before;
        ticks.store(c.scene_time * 16);
        scene7_frame();
        EXPECT_EQ(pal[5 * 3 + 1], c.after) << "scene time " << c.scene_time;
        if (c.scene_time > 800) {
            EXPECT_EQ(vga.dac[5 * 3 + 1], c.after >> 2) << "scene time " << c.scene_time;
        }
    }
    EXPECT_EQ(demo_running, 1);
    ticks.store(1501 * 16);
    scene7_frame();
    EXPECT_EQ(demo_running, 0);
}

TEST_F(scene7_test, the_trails_decay_on_every_second_draw) {
    start();  // the set-up's draw was the first
    uint8_t* px = scene7.target;
    // Row 0 and the last pixels stay clear of the tori this early.
    px[0] = 0xF0;
    px[1] = 0x3C;
    px[2] = 0x0F;
    px[63998] = 0x0F;
    px[63999] = 0xF3;
    scene7_frame();  // second draw: decay
    EXPECT_EQ(px[0], 0x30);
    EXPECT_EQ(px[1], 0x0C);
    EXPECT_EQ(px[2], 0x00);
    EXPECT_EQ(px[63998], 0x03);
    EXPECT_EQ(px[63999], 0xF3);  // the last pixel has no neighbour
    px[0] = 0xF0;
    scene7_frame();  // third draw: none
    EXPECT_EQ(px[0], 0xF0);
}

TEST_F(scene7_test, a_torus_that_reaches_the_viewer_is_replaced_by_the_next) {
    start();
    scene7.frames = 32;  // t = 32.01: torus 0 is at D = -1.19
    tori.clear();
    mgl_set_vertex_observer(record_torus);
    scene7_draw();
    mgl_set_vertex_observer(nullptr);
    EXPECT_EQ(scene7.first_torus, 1);
    ASSERT_EQ(tori.size(), 7u);
    const float tunnel = 32.01f * 0.9f;
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(tori[k].distance, -30.0f - 4.0f * (k + 1) + tunnel, 1e-4) << k;
}

TEST_F(scene7_test, late_in_the_scene_the_tori_are_pushed_toward_the_viewer) {
    start();
    tori.clear();
    mgl_set_vertex_observer(record_torus);
    scene_time = 900;  // T = 9900
    scene7_draw();
    mgl_set_vertex_observer(nullptr);
    ASSERT_EQ(tori.size(), 7u);
    // frame 1: tunnel = 1.01 x 0.9; pushed by (9900 - 9000) x 0.1 = 90
    EXPECT_NEAR(tori[0].distance, -30.0f + 1.01f * 0.9f + 90.0f, 1e-3);
}

TEST_F(scene7_test, a_checkerboard_that_cannot_be_made_leaves_the_frame_untextured) {
    start();
    ticks.store(160);
    alloc_fail_at(1);  // the checkerboard's record
    scene7_frame();
    alloc_fail_at(0);
    EXPECT_EQ(mgl_context.tex_pixels, nullptr);
    // Drawn with the current colour 0: the white ramp, nothing red added.
    int white = 0;
    for (int i = 0; i < frame_bytes; ++i) white += scene7.target[i] > 0 && scene7.target[i] < 64;
    EXPECT_GT(white, 0);
    ticks.store(168);
    scene7_frame();
    EXPECT_NE(mgl_context.tex_pixels, nullptr);  // the next frame has its texture again
}

TEST_F(scene7_test, without_a_renderer_the_scene_draws_nothing_and_still_ends_on_time) {
    alloc_fail_at(1);  // the colour buffer
    testing::internal::CaptureStderr();
    EXPECT_EQ(scene7_setup(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mgl init failed\n");
    alloc_fail_at(0);
    EXPECT_EQ(mgl_framebuffer(), nullptr);
    scene7_entry();
    presented.clear();
    set_frame_observer(hash_presented);
    EXPECT_EQ(scene7_play_to_the_end(), 3003);
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(demo_running, 0);
}

TEST_F(scene7_test, exit_releases_the_renderer_and_the_start_up_texture) {
    const size_t before = ge_live_bytes();
    start();
    ticks.store(8);
    scene7_frame();
    EXPECT_GT(ge_live_bytes(), before);
    scene7_exit();
    EXPECT_EQ(ge_live_bytes(), before);
    EXPECT_EQ(vga.mode, 3);
    EXPECT_EQ(mgl_framebuffer(), nullptr);
}

}  // namespace
