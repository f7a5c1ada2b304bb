#include <algorithm>

#include "scene_fixture.h"

namespace {

class scene5 : public scene_stage {
protected:
    void SetUp() override {
        scene_stage::SetUp();
        scene = 5;
        scene5_entry();
    }
    static void frame(int32_t t) { frame_at(scene5_frame, 3, t); }
};

TEST_F(scene5, entry_clears_and_builds_the_palette) {
    EXPECT_EQ(gradient_phase_b, 1);
    EXPECT_EQ(count_nonzero(), 0);
}

TEST_F(scene5, no_dots_until_t4_then_accumulating) {
    frame(3);
    EXPECT_EQ(count_nonzero(), 0);
    EXPECT_EQ(g_presented.frames, 1);
    frame(4);
    EXPECT_EQ(count_nonzero(), 1);
    frame(400);  // 100 dots
    const int after_one = count_nonzero();
    EXPECT_GT(after_one, 20);
    EXPECT_LE(after_one, 101);
    frame(401);
    EXPECT_GT(count_nonzero(), after_one) << "the frame is never cleared";
}

TEST_F(scene5, far_dots_wrap_inside_the_frame) {
    // Late in the first phase the radius factor reaches about 1.4: dots land
    // beyond the top and bottom rows and wrap round the 64000 bytes.
    for (int32_t t = 900; t <= 1000; t += 5) frame(t);
    EXPECT_GT(count_nonzero(), 100);
    // In these frames no dot that stays inside the frame falls on rows 27,
    // 39, 52, 149 or 150; the dots that wrap do. Clamping the far dots to the
    // frame's edge, or dropping them, leaves these rows black.
    for (int row : {27, 39, 52, 149, 150}) {
        int lit = 0;
        for (int x = 0; x < 320; ++x) lit += pixel(x, row) != 0;
        EXPECT_GT(lit, 0) << "row " << row;
    }
}

TEST_F(scene5, erasing_phase_draws_colour_zero) {
    std::memset(vga_buffer, 0xEE, frame_bytes);
    frame(1100);  // 500 dots in colour 0
    const int cleared = count_value(0);
    EXPECT_GT(cleared, 50);
    EXPECT_EQ(cleared + count_value(0xEE), frame_bytes);
}

TEST_F(scene5, hand_over_frame_draws_and_presents_nothing) {
    frame(1600);
    EXPECT_EQ(scene_init, 0);
    const int presented = g_presented.frames;
    const std::vector<uint8_t> before(vga_buffer, vga_buffer + frame_bytes);
    frame(1601);
    EXPECT_EQ(scene, 8);
    EXPECT_EQ(scene_init, 1);
    EXPECT_EQ(g_presented.frames, presented);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), vga_buffer));
}

TEST_F(scene5, missed_window_skips_scene8_and_ends_with_scene6) {
    // Frames more than 32 ticks apart step from 1600 straight to 1605.
    frame(1600);
    frame(1605);
    EXPECT_EQ(scene, 5);
    EXPECT_EQ(scene_init, 0);
    frame(2600);
    EXPECT_EQ(scene, 5);
    const int presented = g_presented.frames;
    frame(2601);
    EXPECT_EQ(scene, 6);
    EXPECT_EQ(scene_init, 1);
    EXPECT_EQ(g_presented.frames, presented + 1) << "the last frame is still drawn";
}

TEST_F(scene5, palette_rotates_every_frame_and_fades_in_its_windows) {
    const std::vector<uint8_t> built(palette_b, palette_b + palette_bytes);
    frame(10);
    EXPECT_TRUE(std::equal(palette_b + 3, palette_b + 6, built.begin() + 6));
    EXPECT_TRUE(std::equal(vga.dac + 3, vga.dac + 6, built.begin() + 6));
    std::memset(palette_b, 20, palette_bytes);
    frame(1500);
    EXPECT_EQ(palette_b[3], 20);
    frame(1501);
    EXPECT_EQ(palette_b[3], 19);
    EXPECT_EQ(palette_b[0], 20) << "entry 0 is never faded";
}

}  // namespace
