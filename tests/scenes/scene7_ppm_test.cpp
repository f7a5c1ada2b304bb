// Scene 7 built with use_ppm_texture on: the start-up texture and the ramps
// come from "tex.ppm" in the current directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "clock/tick_clock.h"
#include "common/memory.h"
#include "imfplay/show_reset.h"
#include "mgl/mgl.h"
#include "mgl/pixmap.h"
#include "mgl/ramp.h"
#include "platform/vga.h"
#include "scene7_play.h"
#include "scenes/scene7_state.h"
#include "scenes/scenes.h"
#include "state/show_state.h"

namespace {

namespace fs = std::filesystem;

class scene7_ppm_test : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) / ("scene7_ppm_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        old_dir = fs::current_path();
        fs::current_path(dir);
        vga_buffer = static_cast<uint8_t*>(ge_malloc(frame_bytes));
        fb = static_cast<uint8_t*>(ge_malloc(frame_bytes));
        show_reset();
    }
    void TearDown() override {
        scene7_exit();
        ge_free(vga_buffer);
        ge_free(fb);
        vga_buffer = fb = nullptr;
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }
    fs::path dir, old_dir;
};

TEST_F(scene7_ppm_test, the_file_gives_the_ramps_and_the_start_up_texture) {
    fs::copy_file(fs::path(GE_MGL_DATA_DIR) / "tex.ppm", dir / "tex.ppm");
    ASSERT_EQ(scene7_setup(), 0);
    // Three colours in order of first appearance: 85 levels each.
    EXPECT_EQ(ramps.base_count, 3);
    EXPECT_EQ(ramp_lookup(0, 255, 128), 0);
    EXPECT_EQ(ramp_lookup(128, 0, 255), 85);
    EXPECT_EQ(ramp_lookup(255, 128, 0), 170);
    EXPECT_EQ(ramp_palette_size(), 255);
    EXPECT_EQ(mgl_context.shade_levels, 84);
    EXPECT_EQ(scene7.red_ramp, 0);  // not looked up with a file texture
    EXPECT_EQ(scene7.white_ramp, 0);
    ASSERT_NE(scene7.setup_texture, nullptr);
    EXPECT_EQ(scene7.setup_texture->width, 8);
    EXPECT_EQ(scene7.setup_texture->file, nullptr);
    EXPECT_EQ(scene7.setup_texture->texels[0], 0);
    EXPECT_EQ(scene7.setup_texture->texels[2], 85);
    EXPECT_EQ(scene7.setup_texture->texels[3 * 8 + 3], 170);
    EXPECT_EQ(vga.dac[254 * 3 + 0], 254 >> 2);  // top of the orange ramp: 84 x 777 >> 8
    EXPECT_EQ(scene7.frames, 1u);
    EXPECT_EQ(scene7_play_to_the_end(), 3003);
}

// The renderer is left half set up (no projection, culling or depth test):
// the scene draws nothing with it and still ends on time.
TEST_F(scene7_ppm_test, a_missing_file_fails_the_set_up_but_the_scene_still_ends) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(scene7_setup(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to open texture: tex.ppm\n");
    static int presented = 0;
    presented = 0;
    set_frame_observer([](const presented_frame&) { ++presented; });
    EXPECT_EQ(scene7_play_to_the_end(), 3003);
    set_frame_observer(nullptr);
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(demo_running, 0);
}

}  // namespace
