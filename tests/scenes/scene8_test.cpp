/*
 * Runs scene 8 at chosen scene times and checks the pixels, palette and hand-over each leaves
 * behind. The fixture fills the three pictures with zeros, so a test that paints just one of them
 * can count its pixels by value. Each test calls scene8_entry first and then frames at rising
 * times, because the scene keeps counters and a palette that change from call to call.
 */
#include <algorithm>

#include "scene_fixture.h"

namespace {

class scene8 : public scene_stage {
protected:
    void SetUp() override {
        // The base set-up comes first, since it would put scene back to 0.
        scene_stage::SetUp();
        scene = 8;
        put_flat(pool_sk1, 0);
        put_flat(pool_sk2, 0);
        put_flat(pool_sk3, 0);
        put_palette(pool_sk3_palette, 33);
    }
    static void frame(int32_t t) { frame_at(scene8_frame, 4, t); }
};

TEST_F(scene8, entry_clears_and_uploads_the_sky_palette) {
    std::memset(vga_buffer, 7, frame_bytes);
    scene8_entry();
    EXPECT_EQ(count_nonzero(), 0);
    EXPECT_EQ(work_palette[100], 33);
    EXPECT_EQ(vga.dac[100], 33);
}

TEST_F(scene8, first_picture_opens_from_the_centre_line) {
    put_flat(pool_sk1, 50);
    scene8_entry();
    frame(10);  // rows 90..109, screen columns 10..309
    EXPECT_EQ(count_value(50), 20 * 300);
    EXPECT_EQ(pixel(10, 90), 50);
    EXPECT_EQ(pixel(309, 109), 50);
    EXPECT_EQ(pixel(9, 100), 0);
    EXPECT_EQ(pixel(310, 100), 0);
    EXPECT_EQ(pixel(100, 89), 0);
    frame(100);
    EXPECT_EQ(count_value(50), 200 * 300);
}

TEST_F(scene8, second_picture_wobbles_until_600) {
    put_picture(pool_sk2, 300, 200, [](int x, int) { return static_cast<uint8_t>(x == 50 ? 9 : 0); });
    scene8_entry();
    frame(201);
    int off_place = 0;
    for (int y = 0; y < 200; ++y) off_place += pixel(60, y) != 9;
    EXPECT_GT(off_place, 0) << "wobbling";
    // Wiped so that the count of 200 below can come from time 600 alone.
    std::memset(vga_buffer, 0, frame_bytes);
    frame(600);
    for (int y = 0; y < 200; ++y) ASSERT_EQ(pixel(60, y), 9) << y;
    EXPECT_EQ(count_value(9), 200);
}

TEST_F(scene8, pieces_start_small_and_grow) {
    put_flat(pool_sk3, 9);
    scene8_entry();
    frame(401);
    // Counters 49.8 .. 48.8 over the six calls: only piece 5 shows, 3 x 19.
    EXPECT_EQ(count_value(9), 3 * 19);
    EXPECT_EQ(pixel(99, 60), 9);
    EXPECT_EQ(pixel(101, 78), 9);
    EXPECT_FLOAT_EQ(piece_shrink_x, 48.8f);
    // Each call takes 0.2 off and each frame makes six: after time 441, 246 calls leave about 0.8,
    // and the 250th falls within time 442.
    for (int32_t t = 402; t <= 441; ++t) frame(t);
    EXPECT_GT(piece_shrink_x, 0.0f);
    frame(442);  // the 250th call brings the counters to zero or below
    EXPECT_LE(piece_shrink_x, 0.0f);
}

TEST_F(scene8, pieces_never_touch_columns_9_and_310) {
    put_flat(pool_sk3, 9);
    scene8_entry();
    for (int32_t t = 401; t <= 700; ++t) frame(t);
    // The pictures cover columns 10 to 309, so these two columns are their outside neighbours.
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(pixel(9, y), 0) << y;
        ASSERT_EQ(pixel(310, y), 0) << y;
    }
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, 0), 0) << x;
}

TEST_F(scene8, fade_and_black_hand_over) {
    put_flat(pool_sk1, 50);
    scene8_entry();
    frame(580);
    EXPECT_EQ(work_palette[3], 33);
    frame(581);
    EXPECT_EQ(work_palette[3], 32);
    frame(700);
    EXPECT_EQ(scene_init, 0);
    frame(701);
    EXPECT_EQ(scene, 6);
    EXPECT_EQ(scene_init, 1);
    EXPECT_TRUE(std::all_of(g_presented.last.begin(), g_presented.last.end(), [](uint8_t v) { return v == 0; }));
}

}  // namespace
