#include <algorithm>
#include <cmath>
#include <string>

#include "common/convert.h"
#include "scene_fixture.h"
#include "scenes/scene_math.h"

namespace {

// ---------------------------------------------------------------- scene 1

class scene1 : public scene_stage {
protected:
    void SetUp() override {
        scene_stage::SetUp();
        scene = 1;
        for (auto b : {pool_lo1, pool_lo2, pool_lo3, pool_lo4}) put_flat(b, logo_transparent);
        std::vector<uint8_t> pal(palette_bytes);
        for (int i = 0; i < palette_bytes; ++i) pal[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 60 + 1);
        xms_put(xms_pool[pool_logoref_palette], pal.data(), palette_bytes);
    }
    static void frame(int32_t t) { frame_at(scene1_frame, 5, t); }
    // A logo that is transparent except for one marker row of `value`.
    static void put_marked(pool_block block, int row, uint8_t value) {
        put_picture(block, 320, 200, [=](int, int y) { return y == row ? value : logo_transparent; });
    }
};

TEST_F(scene1, entry_loads_the_logo_palette_black_and_the_base_picture) {
    put_marked(pool_lo3, 50, 77);
    set_video_mode(3);
    scene1_entry();
    EXPECT_EQ(vga.mode, 0x13);
    EXPECT_TRUE(std::all_of(work_palette, work_palette + palette_bytes, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(vga.dac, vga.dac + palette_bytes, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(fade_target[0], 1);
    EXPECT_EQ(fade_target[59], 60);
    EXPECT_EQ(pixel(0, 50), 77);
    EXPECT_EQ(fb[320 * 50], 77);
}

TEST_F(scene1, first_frame_presents_nothing_but_blocks_are_laid) {
    scene1_entry();
    frame(0);
    EXPECT_EQ(g_presented.frames, 0);
    EXPECT_EQ(pixel(0, 0), 241);  // (-255 >> 5) + (-250 >> 5) + 1 = -15
    EXPECT_EQ(pixel(319, 199), 0);
    frame(1);
    EXPECT_EQ(g_presented.frames, 1);
}

TEST_F(scene1, blocks_slide_from_t100) {
    scene1_entry();
    frame(150);  // offsets 4 * 50 - 250 = -50
    EXPECT_EQ(block_scroll_x, -50);
    EXPECT_EQ(block_scroll_y, -50);
    EXPECT_EQ(pixel(0, 0), static_cast<uint8_t>((-50 >> 5) + (-50 >> 5) + 1));
    EXPECT_EQ(pixel(100, 60), static_cast<uint8_t>((50 >> 5) + (10 >> 5) + 1));
    EXPECT_EQ(pixel(100, 60), pixel(103, 60)) << "blocks are four pixels wide at least";
}

TEST_F(scene1, transparent_logo_pixels_never_reach_the_frame) {
    put_marked(pool_lo3, 50, 200);
    put_marked(pool_lo1, 64, 201);
    put_marked(pool_lo2, 70, 202);
    put_marked(pool_lo4, 80, 203);
    scene1_entry();
    for (int32_t t : {1, 50, 85, 95, 99, 120}) {
        frame(t);
        EXPECT_EQ(count_value(logo_transparent), 0) << t;
    }
    // At t 120 every layer is in: lo3 rows 43..135, lo1 from row 63, lo2
    // and lo4 wobbling.
    EXPECT_EQ(count_value(200), 320);
    EXPECT_EQ(count_value(201), 320);
    EXPECT_GT(count_value(202), 0);
    EXPECT_GT(count_value(203), 0);
}

TEST_F(scene1, first_logo_unrolls_two_rows_per_unit) {
    put_flat(pool_lo1, 201);
    scene1_entry();
    frame(136);
    EXPECT_EQ(pixel(10, 134), 201);
    EXPECT_NE(pixel(10, 135), 201);
    frame(137);
    EXPECT_EQ(pixel(10, 135), 201);
    EXPECT_NE(pixel(10, 136), 201);
    EXPECT_NE(pixel(10, 62), 201);
}

TEST_F(scene1, fades_and_hand_over) {
    scene1_entry();
    frame(40);
    EXPECT_EQ(work_palette[0], 0);
    frame(41);
    EXPECT_EQ(work_palette[0], 1);
    for (int32_t t = 42; t < 200; ++t) frame(t);
    EXPECT_EQ(work_palette[59], 60);
    frame(421);
    EXPECT_EQ(work_palette[0], 1) << "entry 0 is kept by the inner fade";
    EXPECT_EQ(work_palette[3], 3);  // 4 - 1
    frame(550);
    EXPECT_EQ(scene_init, 0);
    frame(551);
    EXPECT_EQ(scene, 3);
    EXPECT_EQ(scene_init, 1);
}

// Scene 1's frames laid pixel by pixel: the blocks, each logo layer in its
// order with its wobble, and the mask (the page lays the frames without a
// shifted layer in one pass a row).
struct layers_case {
    int32_t t;
    const char* missing;  // a logo whose block is freed: its layer draws the spare frame as it is
};

void PrintTo(const layers_case& c, std::ostream* os) {
    *os << "t " << c.t << (c.missing ? ", missing " : "") << (c.missing ? c.missing : "");
}

class scene1_layers : public scene_stage, public testing::WithParamInterface<layers_case> {};

TEST_P(scene1_layers, match_the_frame_laid_pixel_by_pixel) {
    const auto [t, missing] = GetParam();
    uint32_t seed = 11u + static_cast<uint32_t>(t);
    const auto scattered = [&seed](int, int) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t v = static_cast<uint8_t>(seed >> 20);
        return (seed >> 28) < 7 || v == logo_transparent ? logo_transparent : v;
    };
    for (auto b : {pool_lo1, pool_lo2, pool_lo3, pool_lo4}) put_picture(b, 320, 200, scattered);
    scene = 1;
    scene1_entry();
    if (missing) xms_free(xms_pool[std::string(missing) == "lo3" ? pool_lo3 : pool_lo2]);
    for (int i = 0; i < frame_bytes; ++i) vga_buffer[i] = static_cast<uint8_t>(i * 7 + 3);

    std::vector<uint8_t> expected(vga_buffer, vga_buffer + frame_bytes);
    if (t < 400) {
        const int32_t scroll = t > 100 ? scn::wrap16(4 * (t - 100) - 250) : block_scroll_y;
        const int32_t scroll_x = t > 100 ? scroll : block_scroll_x;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 320; ++x)
                expected[static_cast<size_t>(320 * y + x)] =
                    static_cast<uint8_t>(((scroll_x + (x & ~3)) >> 5) + ((scroll + y) >> 5) + 1);
    }
    std::vector<uint8_t> picture(frame_bytes);
    const auto layer = [&](pool_block block, int32_t first, int32_t end, int32_t amplitude, int32_t phase) {
        if (xms_view(xms_pool[block], frame_bytes)) xms_get(picture.data(), xms_pool[block], frame_bytes);
        else std::copy(fb, fb + frame_bytes, picture.begin());
        for (int32_t row = first; row < end; ++row) {
            const int32_t shift = trunc_i32(scn::sin_at((row - 63 + phase) % 256) * (amplitude * 0.01));
            for (int32_t x = 0; x < 320; ++x) {
                const int32_t at = 320 * row + shift + x;
                const uint8_t p = picture[static_cast<size_t>(320 * row + x)];
                if (at >= 0 && at < frame_bytes && p != logo_transparent) expected[static_cast<size_t>(at)] = p;
            }
        }
    };
    layer(pool_lo3, 43, 136, 0, 0);
    if (t > 100) layer(pool_lo1, 63, std::min<int32_t>(2 * t - 137, 136), 0, 0);
    if (t > 90) layer(pool_lo2, 63, std::min<int32_t>(2 * t - 117, 136), std::max<int32_t>(270 - 2 * t, 0), t - 90);
    if (t > 80 && t < 160) layer(pool_lo4, 63, std::min<int32_t>(t - 17, 136), std::max<int32_t>(160 - t, 0), t - 80);
    if (t >= 160) layer(pool_lo4, 63, 136, 0, 0);
    scene_time = t;  // the mask's parity
    if (t > 300) sine_mask_merge(expected.data(), expected.data(), (t - 30) >> 1, (t - 300) >> 3, 32);

    frame_at(scene1_frame, 5, t);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), vga_buffer));
}

// Only the first logo (t 1, 80), layers wobbling (81 to 159), then every
// layer still (from 160) over the blocks, the mask from 301, and from 400
// over the frame as it is; a missing picture takes the layer-by-layer passes.
INSTANTIATE_TEST_SUITE_P(times, scene1_layers,
                         testing::Values(layers_case{1, nullptr}, layers_case{80, nullptr}, layers_case{81, nullptr},
                                         layers_case{95, nullptr}, layers_case{101, nullptr}, layers_case{159, nullptr},
                                         layers_case{160, nullptr}, layers_case{250, nullptr},
                                         layers_case{301, nullptr}, layers_case{350, nullptr},
                                         layers_case{399, nullptr}, layers_case{400, nullptr},
                                         layers_case{599, nullptr}, layers_case{50, "lo3"}, layers_case{350, "lo2"}),
                         [](const testing::TestParamInfo<layers_case>& info) {
                             return "t" + std::to_string(info.param.t) +
                                    (info.param.missing ? std::string("_") + info.param.missing + "_missing" : "");
                         });

// ---------------------------------------------------------------- scene 2

class scene2 : public scene_stage {
protected:
    void SetUp() override {
        scene_stage::SetUp();
        scene = 2;
    }
    static void frame(int32_t t) { frame_at(scene2_frame, 4, t); }
};

TEST_F(scene2, entry_snapshots_the_gradient_and_blacks) {
    scene2_entry();
    EXPECT_TRUE(std::all_of(palette_b, palette_b + palette_bytes, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(fade_target[3 * 63], 63);
    EXPECT_EQ(fade_target[3 * 128], 0xFF);
    frame(0);  // two steps in the first 200 units
    EXPECT_EQ(*std::max_element(palette_b, palette_b + palette_bytes), 2);
    frame(250);  // one step from 200 on
    EXPECT_EQ(*std::max_element(palette_b, palette_b + palette_bytes), 3);
    EXPECT_EQ(palette_b[3 * 200], 0) << "a red of -1 never rises";
}

TEST_F(scene2, tunnel_paints_one_pixel_in_eight_and_accumulates) {
    scene2_entry();
    std::memset(vga_buffer, 0x20, frame_bytes);
    frame(4);  // p 0, q 0: rows 1, 3, ...; columns 1, 5, ...
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t v = pixel(x, y) & 0xFE;  // the lettering ORs in bit 0
            if (y % 2 == 1 && x % 4 == 3) {
                ASSERT_EQ(v, 128) << x << "," << y;
            } else if (y % 2 == 0 || x % 4 < 2) {
                ASSERT_EQ(v, 0x20) << x << "," << y;
            }
        }
}

TEST_F(scene2, lettering_is_ored_over_the_frame) {
    scene2_entry();
    std::memset(vga_buffer, 0x20, frame_bytes);
    frame(4);
    // Row 20 is untouched by the tunnel this frame; cell (0, 1) of the
    // lettering is set, cell (0, 0) is not.
    EXPECT_EQ(pixel(20, 20), 0x21);
    EXPECT_EQ(pixel(16, 20), 0x20);
    EXPECT_EQ(pixel(15, 20), 0x20);
    int set = 0;
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 72; ++c) set += lettering[r][c];
    EXPECT_EQ(pixel(16 + 4 * 71 + 3, 20 + 8 * 19 + 6) & 1, lettering[19][71]);
    EXPECT_GT(set, 300);
}

TEST_F(scene2, centre_pixel_with_zero_distance) {
    scene2_entry();
    frame(3);  // q 3 reaches (160, 100): d = 0 gives B = 0
    // A = trunc(atan2(3, 269) * 320 / pi) = 1, so the colour is 1 ^ 0,
    // written one pixel to the right of p + 1.
    EXPECT_EQ(pixel(162, 100), 1);
}

// The table stands for the square root itself: bit for bit equal over every
// radius a 16-bit value's magnitude can be.
TEST(scene2_radius_roots, equal_the_square_root_over_the_whole_radius_range) {
    for (int32_t r = 0; r <= tunnel_radius_max; ++r)
        ASSERT_EQ(__builtin_bit_cast(uint64_t, tunnel_radius_root(r)),
                  __builtin_bit_cast(uint64_t, std::sqrt(double(r))))
            << "radius " << r;
}

// The tunnel as its formulas say, pixel by pixel, with the lettering over it.
void reference_tunnel(uint8_t* frame, int32_t t) {
    const int32_t p = t % 2, q = t % 4, t4 = t >> 2;
    for (int32_t y = p + 1; y < 200; y += 2) {
        const int32_t w = sin_table[(y % 256 + t) % 256] % 32;
        for (int32_t x = q + 1; x < 320; x += 4) {
            const double angle = std::atan2(double(x - 160 + q), double(x + y + w));
            const uint8_t a = static_cast<uint8_t>(static_cast<int32_t>(angle * 320.0f / 3.1415927f));
            const int32_t s = int16_t(
                uint16_t(int16_t(uint16_t((y - 100) * (y - 100))) + int16_t(uint16_t((x - 160 + w + q) * (x - 160)))));
            const double quotient = 4.0 * t / std::sqrt(double(std::abs(s)));
            const uint8_t b = std::isfinite(quotient) ? static_cast<uint8_t>(static_cast<int32_t>(quotient)) : 0;
            const int32_t a2 = int8_t(a) < 0 ? int8_t(a) + 255 : a;
            const int32_t b2 = int8_t(b) < 0 ? int8_t(b) + 255 : b;
            frame[(320 * y + x + p + 1) % frame_bytes] = static_cast<uint8_t>((a2 + t4) ^ (b2 + t4));
            frame[(320 * y + x + q + 2) % frame_bytes] = 128;
        }
    }
    for (int32_t y = 20; y < 180; ++y)
        for (int32_t x = 16; x < 304; ++x)
            frame[320 * y + x] = static_cast<uint8_t>(frame[320 * y + x] | lettering[(y - 20) / 8][(x - 16) / 4]);
}

// Frames at times in any order, each time given once or twice in a row (a
// time the tunnel has kept) and after a change of the sine table: every
// phase of rows and columns, the centre's zero distance (t = 3) and the last
// row's wrap to the frame's start (t = 2, 6: p = 0, q = 2).
struct tunnel_case {
    const char* name;
    std::vector<int32_t> times;
    bool change_sines;
    friend void PrintTo(const tunnel_case& c, std::ostream* out) { *out << c.name; }
};

class scene2_tunnel : public scene2, public ::testing::WithParamInterface<tunnel_case> {};

TEST_P(scene2_tunnel, matches_the_formulas_pixel_by_pixel) {
    scene2_entry();
    std::vector<uint8_t> expected(frame_bytes);
    for (int i = 0; i < frame_bytes; ++i) expected[static_cast<size_t>(i)] = vga_buffer[i] = uint8_t(i * 7 + i / 320);
    int8_t kept_sines[256];
    std::memcpy(kept_sines, sin_table, sizeof kept_sines);
    for (const int32_t t : GetParam().times) {
        if (GetParam().change_sines) sin_table[(t * 37) % 256] = int8_t(sin_table[(t * 37) % 256] + 5);
        frame(t);
        reference_tunnel(expected.data(), t);
        for (int i = 0; i < frame_bytes; ++i)
            ASSERT_EQ(vga_buffer[i], expected[static_cast<size_t>(i)])
                << "t " << t << " at " << i % 320 << "," << i / 320;
    }
    std::memcpy(sin_table, kept_sines, sizeof kept_sines);
}

INSTANTIATE_TEST_SUITE_P(times, scene2_tunnel,
                         ::testing::Values(tunnel_case{"each_phase_once", {4, 5, 6, 7, 0, 3}, false},
                                           tunnel_case{"kept_times_and_back", {101, 101, 100, 101, 2, 2, 990}, false},
                                           tunnel_case{"sine_table_changes", {200, 200, 201, 201}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(scene2, black_frames_then_hand_over_to_scene0) {
    scene2_entry();
    std::memset(vga_buffer, 0x33, frame_bytes);
    frame(991);
    EXPECT_EQ(count_nonzero(), 0);
    EXPECT_EQ(scene, 2);
    frame(1000);
    EXPECT_EQ(scene_init, 0);
    frame(1001);
    EXPECT_EQ(scene, 0);
    EXPECT_EQ(scene_init, 1);
    EXPECT_EQ(g_presented.frames, 3);
    EXPECT_TRUE(std::all_of(g_presented.last.begin(), g_presented.last.end(), [](uint8_t v) { return v == 0; }));
}

}  // namespace
