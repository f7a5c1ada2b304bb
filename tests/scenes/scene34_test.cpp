/*
 * Runs the frames of scenes 3 and 4 at chosen times and checks the pixels, palettes and hand-over
 * state they leave in shared globals. Each fixture fills the picture pool with flat or patterned
 * pictures; a test that needs others puts them before it calls the scene's entry, and the frames
 * come after that. Some state lasts from frame to frame, such as credits_height and sky_phase, so
 * the order of the frame calls in a test matters. The scene 3 layers are also laid again pixel by
 * pixel and compared with a whole frame.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "scene_fixture.h"
#include "scenes/scene_math.h"

namespace {

// ---------------------------------------------------------------- scene 3

class scene3 : public scene_stage {
protected:
    void SetUp() override {
        scene_stage::SetUp();
        scene = 3;
        // The values run from 5 to 54, so no byte is zero and the clearing done by scene3_entry
        // can be seen.
        for (int i = 0; i < palette_bytes; ++i) palette_a[i] = static_cast<uint8_t>(i % 50 + 5);
        // Transparent layers by default: each test gives shape to the ones it needs.
        put_flat(pool_citybg, 0);
        put_flat(pool_cityfa, 0);
        put_flat(pool_cityne, 0);
        // This layer skips 16, not 0: a picture of 0s would be drawn over the others.
        put_flat(pool_cityfg, 16);
        put_flat(pool_credits, 99);
    }
    static void frame(int32_t t) { frame_at(scene3_frame, 4, t); }
    // A row counts only when all its 320 pixels equal v, so a partly covered row adds nothing.
    static int rows_of_value(uint8_t v) {
        int rows = 0;
        for (int y = 0; y < 200; ++y)
            rows += std::all_of(vga_buffer + 320 * y, vga_buffer + 320 * y + 320, [v](uint8_t p) { return p == v; });
        return rows;
    }
};

// By t 51 the backdrop fills 40000 bytes, which is 125 rows: row 124 shows 40 and row 125 stays
// black.
TEST_F(scene3, nothing_drawn_at_time_zero_but_presented) {
    put_flat(pool_citybg, 40);
    scene3_entry();
    EXPECT_TRUE(std::all_of(palette_a, palette_a + palette_bytes, [](uint8_t v) { return v == 0; }));
    frame(0);
    EXPECT_EQ(g_presented.frames, 1);
    EXPECT_EQ(count_nonzero(), 0);
    frame(51);
    EXPECT_EQ(pixel(0, 0), 40) << "the backdrop from t 51";
    EXPECT_EQ(pixel(0, 124), 40);
    EXPECT_EQ(pixel(0, 125), 0);
}

// The expected rows fit a height that grows by one a tick from t 300 and shows a quarter of
// itself: 40 at t 340 gives 10 rows, 120 at t 420 gives 30.
TEST_F(scene3, credits_rise_stay_and_sink) {
    scene3_entry();
    struct credits_case {
        int32_t t;
        int rows;
    } cases[] = {{200, 0}, {300, 0}, {340, 10}, {420, 30}, {500, 30}, {600, 15}, {660, 0}, {700, 0}};
    for (const auto& c : cases) {
        frame(c.t);
        EXPECT_EQ(rows_of_value(99), c.rows) << c.t;
        if (c.rows) {
            EXPECT_EQ(pixel(0, 199), 99);
        }
    }
}

TEST_F(scene3, credits_height_is_kept_until_t300) {
    scene3_entry();
    credits_height = 80;  // left from an earlier frame
    // Four units of height make one row, so 80 shows 20 rows. At t 300 the kept value is still
    // used; at t 301 it is set afresh to 1, less than a row.
    frame(300);
    EXPECT_EQ(rows_of_value(99), 20);
    frame(301);
    EXPECT_EQ(credits_height, 1);
}

TEST_F(scene3, silhouette_blacks_and_foreground_skips_only_sixteen) {
    put_flat(pool_citybg, 40);
    put_picture(pool_cityfa, 213, 142, [](int x, int) { return static_cast<uint8_t>(x == 100 ? 0x80 : 0); });
    put_picture(pool_cityfg, 272, 104, [](int x, int) { return static_cast<uint8_t>(x == 50 ? 0 : 16); });
    scene3_entry();
    frame(104);  // silhouette shifted left by 104 >> 2 = 26
    // Column 100 lands at 100 - 26 = 74. It holds 0x80 yet leaves 0, because a non-zero silhouette
    // pixel blacks what lies under it. Its neighbours hold 0 and keep the backdrop's 40.
    EXPECT_EQ(pixel(74, 15), 0);
    EXPECT_EQ(pixel(74, 124), 0);
    EXPECT_EQ(pixel(73, 15), 40);
    EXPECT_EQ(pixel(75, 15), 40);
    frame(160);  // foreground from row 75, shifted left by 160; its 0s are drawn
    // Column 50 lands at 50 - 160 + 320 = 210 of the row above, and its copy
    // 240 further on at column 130 of the row itself.
    EXPECT_EQ(pixel(210, 75), 0);
    EXPECT_EQ(pixel(130, 76), 0);
    // Column 51 holds 16, so the backdrop shows right beside the drawn 0.
    EXPECT_EQ(pixel(131, 76), 40);
}

TEST_F(scene3, middle_layer_repeats_every_272) {
    put_picture(pool_cityne, 272, 150, [](int x, int) { return static_cast<uint8_t>(x == 10 ? 7 : 0); });
    scene3_entry();
    frame(152);  // shifted left by 76
    // Column 10 lands at 10 - 76 = -66: column 254 of the row above, and
    // again 272 further on at column 206 of its own row.
    EXPECT_EQ(pixel(254, 15), 7);
    EXPECT_EQ(pixel(206, 16), 7);
    // Column 10 is among the first 49 columns, which the second copy repeats, so each of the 150
    // rows shows it twice.
    EXPECT_EQ(count_value(7), 2 * 150);
}

// The layers over pictures of scattered transparent pixels match the same
// layers laid pixel by pixel, at times whose rows wrap past the frame's end,
// where a run splits into two of any length (a vector form's remainders).
class scene3_layers : public scene3, public testing::WithParamInterface<int32_t> {};

TEST_P(scene3_layers, match_the_layers_pixel_by_pixel) {
    const int32_t t = GetParam();
    uint32_t seed = 7u + static_cast<uint32_t>(t);
    const auto scattered = [&seed](uint8_t transparent) {
        return [&seed, transparent](int, int) {
            // The top four bits make 6 of 16 draws transparent; otherwise bits 20 to 27 give the
            // colour. The seed is captured by reference, so the four pictures continue one
            // sequence and depend on the order they are put in.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 28) < 6 ? transparent : static_cast<uint8_t>(seed >> 20);
        };
    };
    put_picture(pool_citybg, 320, 200, scattered(0));
    put_picture(pool_cityfa, 213, 142, scattered(0));
    put_picture(pool_cityne, 272, 150, scattered(0));
    put_picture(pool_cityfg, 272, 104, scattered(16));
    scene3_entry();
    // A known pattern in the old frame shows which bytes the scene leaves alone; expected has to
    // copy it before the frame runs.
    for (int i = 0; i < frame_bytes; ++i) vga_buffer[i] = static_cast<uint8_t>(i * 13 + 5);

    std::vector<uint8_t> expected(vga_buffer, vga_buffer + frame_bytes);
    std::vector<uint8_t> picture(frame_bytes);
    // Lays n pixels of one picture row from frame offset at, wrapping each offset on its own. It
    // reads whatever layer was last fetched into picture, so each xms_get must come before its lay
    // calls.
    const auto lay = [&](int32_t at, int32_t stride, int32_t row, int32_t first, int32_t n, auto put) {
        for (int32_t j = 0; j < n; ++j) {
            const uint8_t p = picture[static_cast<size_t>(stride * row + first + j)];
            put(expected[static_cast<size_t>(scn::wrap_offset(at + j))], p);
        }
    };
    // The layers sink at different speeds. At t 700, v is 300 >> 4 = 18: the silhouette drops 2
    // rows, the middle layer 4 and the foreground 9.
    const int32_t v = scn::wrap16((t - 400) >> 4);
    // Offset 54400 is row 170. With the backdrop ending at row 124, rows 125 to 169 keep the old
    // frame wherever no layer covers them.
    std::fill(expected.begin() + 54400, expected.end(), 0);
    xms_get(picture.data(), xms_pool[pool_citybg], frame_bytes);
    std::copy(picture.begin(), picture.begin() + 40000, expected.begin());
    const auto black = [](uint8_t& out, uint8_t p) { out = p != 0 ? 0 : out; };
    const auto opaque = [](uint8_t transparent) {
        return [transparent](uint8_t& out, uint8_t p) { out = p != transparent ? p : out; };
    };
    xms_get(picture.data(), xms_pool[pool_cityfa], frame_bytes);
    for (int32_t i = 0; i < 142; ++i) lay(320 * (15 + (v >> 3) + i) - (t >> 2), 213, i, 0, 213, black);
    xms_get(picture.data(), xms_pool[pool_cityne], frame_bytes);
    for (int32_t i = 0; i < 150; ++i) {
        const int32_t at = 320 * (15 + (v >> 2) + i) - (t >> 1);
        lay(at, 272, i, 0, 272, opaque(0));
        // 272 + 49 = 321, so the two copies together span the full 320 pixel row.
        lay(at + 272, 272, i, 0, 49, opaque(0));
    }
    xms_get(picture.data(), xms_pool[pool_cityfg], frame_bytes);
    for (int32_t i = 0; i < 104; ++i) {
        const int32_t at = 320 * (75 + (v >> 1) + i) - t;
        // The repeat goes first: the copies overlap from column 240 to 271, and there the main
        // copy must end on top.
        lay(at + 240, 272, i, 0, 81, opaque(16));
        lay(at, 272, i, 0, 272, opaque(16));
    }
    scene_time = t;  // the mask's parity
    sine_mask_merge(picture.data(), expected.data(), (t + 200) >> 1, (t + 200) >> 3, 8);

    frame(t);
    // The credits are not part of the expected frame, so they must be fully sunk for the
    // comparison to hold.
    ASSERT_EQ(credits_height, 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), vga_buffer));
}

// These times fall after the credits are gone (t 660) and before the hand-over (t 1401). At 1399
// the foreground starts from row 75 + 31 = 106, and its last rows wrap to the top.
INSTANTIATE_TEST_SUITE_P(times, scene3_layers, testing::Values(700, 1001, 1234, 1300, 1399),
                         [](const testing::TestParamInfo<int32_t>& info) { return "t" + std::to_string(info.param); });

TEST_F(scene3, fade_to_white_and_hand_over) {
    scene3_entry();
    // This has to follow the entry, which zeroes palette_a.
    std::memset(palette_a, 10, palette_bytes);
    frame(1000);
    EXPECT_EQ(palette_a[0], 10);
    frame(1001);
    EXPECT_EQ(palette_a[0], 11);
    frame(1400);
    EXPECT_EQ(scene_init, 0);
    frame(1401);
    EXPECT_EQ(scene, 4);
    EXPECT_EQ(scene_init, 1);
}

// ---------------------------------------------------------------- scene 4

class scene4 : public scene_stage {
protected:
    void SetUp() override {
        scene_stage::SetUp();
        scene = 4;
        put_palette(pool_skym_palette, 30);
        // Each pixel holds its own row number, so a frame's pixel tells which sea row it was read
        // from.
        put_picture(pool_sea, 320, 200, [](int, int y) { return static_cast<uint8_t>(y); });
        put_flat(pool_skym, 3);
        put_flat(pool_skymask, 5);
    }
    static void frame(int32_t t) { frame_at(scene4_frame, 4, t); }
};

TEST_F(scene4, entry_starts_from_white) {
    scene4_entry();
    EXPECT_TRUE(std::all_of(work_palette, work_palette + palette_bytes, [](uint8_t v) { return v == 63; }));
    // The target comes from the sky palette, and the first frame moves one step from 63 towards
    // it.
    EXPECT_EQ(fade_target[0], 30);
    frame(0);
    EXPECT_EQ(work_palette[0], 62);
}

TEST_F(scene4, sea_sinks_with_its_band) {
    scene4_entry();
    // The band lies at 70 + a = 120, and row 150 reads sea row 150 - 50 = 100, or 101 after a
    // spill.
    frame(350);  // a = 50
    for (int y = 0; y < 70; ++y) ASSERT_EQ(pixel(5, y), y) << "top rows copied straight";
    for (int k = 0; k < 4; ++k) ASSERT_EQ(pixel(5, 120 + k), 16) << "band at the sea's top edge";
    // Below it, rows read from y - a (the row shift moves along the row,
    // spilling into the next one).
    const uint8_t below = pixel(0, 150);
    EXPECT_TRUE(below == 100 || below == 101) << int(below);
}

TEST_F(scene4, sky_starts_on_a_cleared_frame_and_the_mask_subtraction_wraps) {
    scene4_entry();
    frame(429);
    EXPECT_EQ(sky_phase, 0);
    frame(430);  // a reaches 130
    EXPECT_EQ(sky_phase, 1);
    EXPECT_EQ(sky_start, 430);
    EXPECT_EQ(count_nonzero(), 0) << "cleared, and no sky row yet";
    // Only two frames have run, too few for single steps from 63 to reach 30, so this value shows
    // the reload.
    EXPECT_EQ(work_palette[0], 30) << "the sky palette reloaded at full brightness";
    frame(440);  // ten rows of sky minus mask: 3 - 5 wraps to 254
    for (int y = 0; y < 10; ++y) ASSERT_EQ(pixel(17, y), 254);
    EXPECT_EQ(pixel(17, 10), 0);
}

TEST_F(scene4, full_sky_from_the_frame_after_the_switch) {
    // Adding 20 keeps row 0 apart from cleared pixels, and the largest value, 219, still fits a
    // byte.
    put_picture(pool_skym, 320, 200, [](int, int y) { return static_cast<uint8_t>(y + 20); });
    put_flat(pool_skymask, 0);
    scene4_entry();
    // This frame sets sky_start to 430, from which the later times are counted.
    frame(430);
    frame(681);  // 251 after the start: the switch frame still slides, rows 0..198
    EXPECT_EQ(sky_phase, 2);
    EXPECT_EQ(pixel(0, 0), 20);
    EXPECT_EQ(pixel(0, 198), 218);
    EXPECT_EQ(pixel(0, 199), 0) << "the sliding sky never shows its last row";
    frame(682);
    EXPECT_EQ(pixel(0, 199), 219);
}

TEST_F(scene4, hand_over_after_900) {
    scene4_entry();
    frame(900);
    EXPECT_EQ(scene_init, 0);
    const int before = g_presented.frames;
    frame(901);
    EXPECT_EQ(scene, 5);
    EXPECT_EQ(scene_init, 1);
    // The frame that hands over is still presented.
    EXPECT_EQ(g_presented.frames, before + 1);
}

}  // namespace
