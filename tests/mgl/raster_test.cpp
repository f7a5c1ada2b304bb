#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mgl_test_support.h"

namespace {

// The rasterizer driven directly with screen-space vertices.
class raster_test : public renderer_test {
protected:
    void select(uint16_t flags) {
        mgl_context.flags = flags;
        mgl_begin(MGL_TRIANGLES);
    }
    void bind_solid_texture(uint8_t value) {
        std::memset(texels, value, sizeof texels);
        mgl_bind_texture(4, 4, texels);
    }
    void fill(const std::vector<mgl_vtx>& v) { raster_polygon(v.data(), static_cast<int16_t>(v.size())); }
    uint8_t texels[16] = {};
};
using raster_death_test = raster_test;

// Every variant and the flags that select it.
struct variant_case {
    int16_t variant;
    uint16_t flags;
};
void PrintTo(const variant_case& c, std::ostream* os) { *os << "variant " << c.variant << ", flags " << c.flags; }
constexpr variant_case all_variants[] = {
    {0, 0},
    {1, MGL_DEPTH_TEST},
    {2, MGL_SMOOTH},
    {3, MGL_SMOOTH | MGL_DEPTH_TEST},
    {4, MGL_TEXTURE},
    {5, MGL_TEXTURE | MGL_DEPTH_TEST},
    {6, MGL_TEXTURE | MGL_SMOOTH},
    {7, MGL_TEXTURE | MGL_SMOOTH | MGL_DEPTH_TEST},
};

class variant_test : public raster_test, public testing::WithParamInterface<variant_case> {
protected:
    void SetUp() override {
        raster_test::SetUp();
        mgl_clear_zbuffer();
        bind_solid_texture(5);
        select(GetParam().flags);
        ASSERT_EQ(raster_variant(), GetParam().variant);
    }
};

TEST_P(variant_test, rows_run_from_nearest_top_to_nearest_bottom_exclusive) {
    // Tops at rows 10.4 and 10.45 on either side, bottom at 20.2: rows 10..19.
    fill({screen_vertex(2, 10.4f, 0.5f, 0, 7), screen_vertex(2, 20.2f, 0.5f, 0, 7),
          screen_vertex(28, 20.2f, 0.5f, 0, 7), screen_vertex(28, 10.45f, 0.5f, 0, 7)});
    EXPECT_EQ(lit_rows(), range_set(10, 19));
}

TEST_P(variant_test, the_row_of_a_single_top_vertex_is_an_empty_span) {
    // Rows 10.4, 10.6 and 20.2: the span loop runs over rows 10..19, but both
    // edges through row 10 start at the top vertex's own x (no sub-pixel
    // correction below row 0), so row 10 has no width.
    fill({screen_vertex(28, 10.4f, 0.5f, 0, 7), screen_vertex(2, 10.6f, 0.5f, 0, 7),
          screen_vertex(15, 20.2f, 0.5f, 0, 7)});
    EXPECT_EQ(lit_rows(), range_set(11, 19));
}

TEST_P(variant_test, a_span_from_5_3_to_9_6_fills_columns_5_to_9) {
    fill({screen_vertex(5.3f, 2, 0.5f, 0, 7), screen_vertex(5.3f, 6, 0.5f, 0, 7), screen_vertex(9.6f, 6, 0.5f, 0, 7),
          screen_vertex(9.6f, 2, 0.5f, 0, 7)});
    for (int y = 2; y < 6; ++y) EXPECT_EQ(lit_columns(y), range_set(5, 9)) << "row " << y;
}

TEST_P(variant_test, a_span_narrower_than_half_a_pixel_is_drawn_by_the_block_fill_only) {
    fill({screen_vertex(5.3f, 2, 0.5f, 0, 7), screen_vertex(5.3f, 6, 0.5f, 0, 7), screen_vertex(5.7f, 6, 0.5f, 0, 7),
          screen_vertex(5.7f, 2, 0.5f, 0, 7)});
    if (GetParam().variant == 0) EXPECT_EQ(lit_columns(3), range_set(5, 5));
    else EXPECT_EQ(lit_count(), 0);
}

TEST_P(variant_test, a_polygon_on_one_row_draws_nothing) {
    fill(
        {screen_vertex(2, 5.1f, 0.5f, 0, 7), screen_vertex(20, 5.2f, 0.5f, 0, 7), screen_vertex(30, 4.9f, 0.5f, 0, 7)});
    EXPECT_EQ(lit_count(), 0);
}

TEST_P(variant_test, the_last_row_and_column_are_never_filled_and_nothing_leaves_the_buffer) {
    // Far past every edge; the AND into the right neighbour of the last
    // filled pixel reaches column width - 1 of row height - 2 at most.
    std::memset(mgl_framebuffer(), 0xFF, width * height);
    mgl_clear_zbuffer();
    fill({screen_vertex(-100, -100, 0.5f, 0, 0), screen_vertex(-100, 500, 0.5f, 0, 0),
          screen_vertex(500, 500, 0.5f, 0, 0), screen_vertex(500, -100, 0.5f, 0, 0)});
    for (int x = 0; x < width; ++x) EXPECT_EQ(pixel(x, height - 1), 0xFF) << "last row, column " << x;
    const uint8_t drawn = GetParam().flags & MGL_TEXTURE ? 5 : 0;
    const bool block_fill = GetParam().variant == 0;
    for (int y = 0; y < height - 1; ++y) {
        // The first pixel of a span is ORed over the old 0xFF; the others
        // were masked by their left neighbour first.
        EXPECT_EQ(pixel(0, y), block_fill ? drawn : 0xFF) << "row " << y;
        for (int x = 1; x < width - 1; ++x) ASSERT_EQ(pixel(x, y), drawn) << x << "," << y;
        // Column width - 1 is masked by the last pixel's colour in the
        // per-pixel variants and left alone by the block fill.
        EXPECT_EQ(pixel(width - 1, y), block_fill ? 0xFF : drawn) << "row " << y;
    }
}

TEST_P(variant_test, a_top_vertex_above_the_screen_starts_the_edge_on_row_0_on_its_slope) {
    // Left edge from (0, -10) to (20, 10): on row 0 it is at x = 10.
    fill({screen_vertex(0, -10, 0.5f, 0, 7), screen_vertex(20, 10, 0.5f, 0, 7), screen_vertex(30, -10, 0.5f, 0, 7)});
    EXPECT_EQ(*lit_columns(0).begin(), 10);
    EXPECT_EQ(*lit_columns(5).begin(), 15);
}

INSTANTIATE_TEST_SUITE_P(variants, variant_test, testing::ValuesIn(all_variants),
                         [](const auto& info) { return "variant" + std::to_string(info.param.variant); });

TEST_F(raster_test, depth_and_texture_are_chosen_only_when_their_data_exist) {
    struct {
        uint16_t flags;
        bool tiles, texture;
        int16_t want;
    } table[] = {
        {MGL_DEPTH_TEST, false, false, 0},
        {MGL_DEPTH_TEST, true, false, 1},
        {MGL_TEXTURE, false, false, 0},
        {MGL_TEXTURE, false, true, 4},
        {MGL_TEXTURE | MGL_SMOOTH | MGL_DEPTH_TEST, true, true, 7},
        {MGL_CULL_FACE | MGL_LIGHTING, true, true, 0},
    };
    for (const auto& c : table) {
        create(32, 24);
        if (c.tiles) mgl_clear_zbuffer();
        if (c.texture) bind_solid_texture(1);
        else mgl_bind_texture(0, 0, nullptr);
        select(c.flags);
        EXPECT_EQ(raster_variant(), c.want) << "flags " << c.flags;
    }
}

TEST_F(raster_test, the_depth_test_passes_equal_depths_and_stores_the_truncated_value) {
    mgl_clear_zbuffer();
    select(MGL_DEPTH_TEST);
    const auto quad = [&](float z, int16_t color) {
        fill({screen_vertex(2, 2, z, 0, color), screen_vertex(2, 6, z, 0, color), screen_vertex(8, 6, z, 0, color),
              screen_vertex(8, 2, z, 0, color)});
    };
    // Column 2 starts every span, so it shows the OR of each write that passed.
    quad(0.5f, 0x10);
    EXPECT_EQ(mgl_render_target.ztiles[0][3 * width + 2], 32767);  // trunc(0.5 x 65535)
    quad(0.5f, 0x01);                                              // equal depth passes
    EXPECT_EQ(pixel(2, 3), 0x11);
    quad(0.6f, 0x02);  // farther fails
    EXPECT_EQ(pixel(2, 3), 0x11);
    EXPECT_EQ(mgl_render_target.ztiles[0][3 * width + 2], 32767);
    quad(0.4f, 0x04);  // nearer passes
    EXPECT_EQ(pixel(2, 3), 0x15);
    EXPECT_EQ(mgl_render_target.ztiles[0][3 * width + 2], 26214);
}

TEST_F(raster_test, depths_outside_0_to_1_are_neither_drawn_nor_stored) {
    mgl_clear_zbuffer();
    select(MGL_DEPTH_TEST);
    for (float z : {-0.1f, 1.0f, 2.5f}) {
        fill({screen_vertex(2, 2, z, 0, 7), screen_vertex(2, 6, z, 0, 7), screen_vertex(8, 6, z, 0, 7),
              screen_vertex(8, 2, z, 0, 7)});
        EXPECT_EQ(lit_count(), 0) << z;
    }
    for (int i = 0; i < width * height; ++i) ASSERT_EQ(mgl_render_target.ztiles[0][i], ZFAR);
}

TEST_F(raster_test, the_depth_buffer_is_tiled_in_16384_entry_blocks) {
    create(320, 200);
    mgl_clear_zbuffer();
    ASSERT_EQ(mgl_render_target.ztile_count, 4);
    select(MGL_DEPTH_TEST);
    // Row 51 starts at pixel 16320: columns 64 and up live in tile 1.
    fill({screen_vertex(60, 51, 0.25f, 0, 7), screen_vertex(60, 52, 0.25f, 0, 7), screen_vertex(70, 52, 0.25f, 0, 7),
          screen_vertex(70, 51, 0.25f, 0, 7)});
    EXPECT_EQ(mgl_render_target.ztiles[0][16383], 16383);  // column 63
    EXPECT_EQ(mgl_render_target.ztiles[1][0], 16383);      // column 64
    EXPECT_EQ(mgl_render_target.ztiles[1][5], 16383);      // column 69
    EXPECT_EQ(mgl_render_target.ztiles[1][6], ZFAR);       // column 70 is not filled
}

// The depth-tested variants, each with a texture bound.
constexpr variant_case depth_variants[] = {
    {1, MGL_DEPTH_TEST},
    {3, MGL_SMOOTH | MGL_DEPTH_TEST},
    {5, MGL_TEXTURE | MGL_DEPTH_TEST},
    {7, MGL_TEXTURE | MGL_SMOOTH | MGL_DEPTH_TEST},
};

class depth_variant_test : public raster_test, public testing::WithParamInterface<variant_case> {
protected:
    void start(int16_t w, int16_t h) {
        create(w, h);
        mgl_clear_zbuffer();
        bind_solid_texture(5);
        select(GetParam().flags);
        ASSERT_EQ(raster_variant(), GetParam().variant);
    }
    uint16_t depth(int x, int y) const {
        const int32_t p = y * width + x;
        return mgl_render_target.ztiles[p >> ZTILE_SHIFT][p & (ZTILE_ENTRIES - 1)];
    }
};

TEST_P(depth_variant_test, a_span_across_a_tile_edge_stores_its_depths_on_both_sides) {
    start(320, 200);
    // Row 51 starts at pixel 16320: columns 64 and up live in tile 1. The
    // depth rises along the span, so each column gets a depth of its own.
    fill({screen_vertex(60, 51, 0.25f, 0, 7), screen_vertex(60, 52, 0.25f, 0, 7), screen_vertex(70, 52, 0.35f, 0, 7),
          screen_vertex(70, 51, 0.35f, 0, 7)});
    for (int x = 60; x < 70; ++x) {
        EXPECT_NE(pixel(x, 51), 0) << x;
        EXPECT_GT(depth(x, 51), x == 60 ? 0 : depth(x - 1, 51)) << x;
    }
    EXPECT_EQ(depth(60, 51), 16383);  // trunc(0.25 x 65535)
    EXPECT_EQ(pixel(70, 51), 0);
    EXPECT_EQ(depth(70, 51), ZFAR);
    // A nearer span over the same columns passes everywhere; a farther one nowhere.
    fill({screen_vertex(60, 51, 0.2f, 0, 7), screen_vertex(60, 52, 0.2f, 0, 7), screen_vertex(70, 52, 0.2f, 0, 7),
          screen_vertex(70, 51, 0.2f, 0, 7)});
    for (int x = 60; x < 70; ++x) EXPECT_EQ(depth(x, 51), 13107) << x;  // trunc(0.2 x 65535)
    fill({screen_vertex(60, 51, 0.3f, 0, 7), screen_vertex(60, 52, 0.3f, 0, 7), screen_vertex(70, 52, 0.3f, 0, 7),
          screen_vertex(70, 51, 0.3f, 0, 7)});
    for (int x = 60; x < 70; ++x) EXPECT_EQ(depth(x, 51), 13107) << x;
}

TEST_P(depth_variant_test, depths_outside_0_to_1_are_neither_drawn_nor_stored) {
    start(32, 24);
    const auto quad = [&](float z) {
        fill({screen_vertex(2, 2, z, 0, 7), screen_vertex(2, 6, z, 0, 7), screen_vertex(8, 6, z, 0, 7),
              screen_vertex(8, 2, z, 0, 7)});
    };
    for (float z : {-0.1f, 1.0f, 2.5f}) {
        quad(z);
        EXPECT_EQ(lit_count(), 0) << z;
        for (int i = 0; i < width * height; ++i) ASSERT_EQ(depth(i % width, i / width), ZFAR) << z;
    }
    quad(-0.0f);  // in range: the nearest depth
    EXPECT_NE(pixel(2, 3), 0);
    EXPECT_EQ(depth(2, 3), 0);
}

TEST_P(depth_variant_test, a_span_leaving_the_depth_range_draws_and_stores_only_inside_it) {
    // Rows 3..5 from z = 0.5 at column 2 to the far z at column 18: the depth
    // steps by exactly 1/16 and meets 1 (not drawn) at column 10, or 0 (drawn)
    // there when falling.
    const struct {
        float far_z;
        int last_drawn;
    } table[] = {{1.5f, 9}, {-0.5f, 10}};
    for (const auto& c : table) {
        start(32, 24);
        fill({screen_vertex(2, 3, 0.5f, 0, 7), screen_vertex(2, 6, 0.5f, 0, 7), screen_vertex(18, 6, c.far_z, 0, 7),
              screen_vertex(18, 3, c.far_z, 0, 7)});
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= 2 && x <= c.last_drawn;
            EXPECT_EQ(pixel(x, 4) != 0, inside) << c.far_z << " column " << x;
            EXPECT_EQ(depth(x, 4) != ZFAR, inside) << c.far_z << " column " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(variants, depth_variant_test, testing::ValuesIn(depth_variants),
                         [](const auto& info) { return "variant" + std::to_string(info.param.variant); });

TEST_F(raster_test, new_pixels_are_ored_in_and_mask_their_right_neighbour) {
    struct {
        uint16_t flags;
    } table[] = {{MGL_SMOOTH}, {MGL_TEXTURE}, {MGL_DEPTH_TEST}};
    for (const auto& c : table) {
        create(32, 24);
        mgl_clear_zbuffer();
        bind_solid_texture(0x40);
        mgl_shade_levels(0);
        select(c.flags);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) pixel_ref(x, y) = 0x81;
        // One pixel wide span at column 4 of row 3.
        fill({screen_vertex(4, 3, 0.5f, 0, 0x40), screen_vertex(4, 4, 0.5f, 0, 0x40),
              screen_vertex(5, 4, 0.5f, 0, 0x40), screen_vertex(5, 3, 0.5f, 0, 0x40)});
        EXPECT_EQ(pixel(4, 3), 0xC1) << c.flags;
        EXPECT_EQ(pixel(5, 3), 0x81 & 0x40) << c.flags;
        EXPECT_EQ(pixel(3, 3), 0x81) << c.flags;
        EXPECT_EQ(pixel(6, 3), 0x81) << c.flags;
    }
}

TEST_F(raster_test, the_block_fill_stores_one_colour_per_span) {
    mgl_shade_levels(10);
    select(0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) pixel_ref(x, y) = 0x81;
    fill({screen_vertex(4, 3, 0.5f, 0.5f, 0x40), screen_vertex(4, 4, 0.5f, 0.9f, 0x40),
          screen_vertex(7, 4, 0.5f, 0.9f, 0x40), screen_vertex(7, 3, 0.5f, 0.9f, 0x40)});
    // trunc(0.5 x 10 + 0x40) from the left edge's top vertex, plain stores.
    for (int x = 4; x < 7; ++x) EXPECT_EQ(pixel(x, 3), 0x45);
    EXPECT_EQ(pixel(7, 3), 0x81);
}

TEST_F(raster_test, culling_removes_clockwise_polygons_under_the_default_winding) {
    const std::vector<mgl_vtx> ccw = {screen_vertex(10, 2, 0.5f, 0, 3), screen_vertex(2, 20, 0.5f, 0, 3),
                                      screen_vertex(25, 20, 0.5f, 0, 3)};
    const std::vector<mgl_vtx> cw = {ccw[0], ccw[2], ccw[1]};
    struct {
        const char* what;
        int16_t front_face, cull_back;
        uint16_t flags;
        bool ccw_drawn, cw_drawn;
    } table[] = {
        {"no culling", 0, 1, 0, true, true},
        {"cull back faces", 0, 1, MGL_CULL_FACE, true, false},
        {"clockwise is front", 1, 1, MGL_CULL_FACE, false, true},
        {"cull front faces", 0, 0, MGL_CULL_FACE, false, true},
        {"cull front faces, clockwise front", 1, 0, MGL_CULL_FACE, true, false},
    };
    std::vector<uint8_t> ccw_picture;
    for (const auto& c : table) {
        for (int twin = 0; twin < 2; ++twin) {
            create(32, 24);
            mgl_front_face(c.front_face);
            mgl_cull_face(c.cull_back);
            select(c.flags);
            fill(twin == 0 ? ccw : cw);
            const bool drawn = lit_count() > 0;
            EXPECT_EQ(drawn, twin == 0 ? c.ccw_drawn : c.cw_drawn) << c.what << (twin ? " cw" : " ccw");
            std::vector<uint8_t> picture(mgl_framebuffer(), mgl_framebuffer() + width * height);
            if (c.flags == 0 && twin == 0) ccw_picture = picture;
            if (c.flags == 0 && twin == 1) {
                EXPECT_EQ(picture, ccw_picture) << "twins differ without culling";
            }
        }
    }
}

TEST_F(raster_test, smooth_spans_interpolate_the_intensity_across_the_row) {
    mgl_shade_levels(10);
    select(MGL_SMOOTH);
    fill({screen_vertex(0, 2, 0.5f, 0, 0x20), screen_vertex(0, 3, 0.5f, 0, 0x20), screen_vertex(10, 3, 0.5f, 1, 0x20),
          screen_vertex(10, 2, 0.5f, 1, 0x20)});
    for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(x, 2) & 0x0F, x) << x;  // 0x20 + trunc(10 x x / 10)
}

TEST_F(raster_test, texels_are_read_with_a_power_of_two_row_stride) {
    // A 6 x 4 texture binds with a 4-texel stride: texel (u, v) is index u + 4v.
    uint8_t wide[24];
    for (int i = 0; i < 24; ++i) wide[i] = static_cast<uint8_t>(i + 1);
    mgl_bind_texture(6, 4, wide);
    EXPECT_EQ(mgl_context.tex_wshift, 2);
    EXPECT_EQ(mgl_context.tex_wmask, 3);
    mgl_shade_levels(0);
    select(MGL_TEXTURE);
    // s at texel centres: u = trunc(6 s) is the column, masked to 0..3;
    // t = 0.3 gives v = trunc(4 x 0.3) = 1.
    const float half = 1.0f / 12;
    fill({screen_vertex(0, 2, 0.5f, 0, 0, half, 0.3f), screen_vertex(0, 3, 0.5f, 0, 0, half, 0.3f),
          screen_vertex(6, 3, 0.5f, 0, 0, 1 + half, 0.3f), screen_vertex(6, 2, 0.5f, 0, 0, 1 + half, 0.3f)});
    const uint8_t want[6] = {5, 6, 7, 8, 5, 6};  // not 7..12, as a 6-texel stride would give
    for (int x = 0; x < 6; ++x) EXPECT_EQ(pixel(x, 2), want[x]) << x;
}

TEST_F(raster_test, points_round_to_the_nearest_pixel_and_skip_off_screen_ones) {
    struct {
        float x, y;
        int px, py;  // -1: nothing drawn
    } table[] = {{-0.4f, 3, 0, 3}, {-0.6f, 3, -1, -1}, {4.5f, 2.49f, 5, 2}, {31.4f, 23.4f, 31, 23}, {31.5f, 0, -1, -1}};
    for (const auto& c : table) {
        create(32, 24);
        mgl_shade_levels(100);
        raster_point(screen_vertex(c.x, c.y, 0.5f, 0.25f, 3));
        if (c.px < 0) {
            EXPECT_EQ(lit_count(), 0) << c.x;
        } else {
            EXPECT_EQ(lit_count(), 1) << c.x;
            EXPECT_EQ(pixel(c.px, c.py), 28) << c.x;  // trunc(0.25 x 100 + 3)
        }
    }
}

TEST_F(raster_test, an_ignored_flat_edge_leaves_the_table_row_of_an_earlier_polygon) {
    select(0);
    // A tall rectangle fills rows 0..19 of both tables (right end at x = 26).
    fill({screen_vertex(20, 0, 0.5f, 0, 1), screen_vertex(20, 20, 0.5f, 0, 1), screen_vertex(26, 20, 0.5f, 0, 1),
          screen_vertex(26, 0, 0.5f, 0, 1)});
    // Its edge from (10, 4.5) back to (2, 4.4999995) crosses the boundary of
    // row 4 with |dy| below 0.000001 and is ignored, so row 4 of the right
    // table still holds the rectangle's edge.
    const float just_above = 4.4999995f;
    ASSERT_LT(4.5f - just_above, 0.000001f);
    fill({screen_vertex(2, just_above, 0.5f, 0, 2), screen_vertex(2, 12, 0.5f, 0, 2),
          screen_vertex(10, 4.5f, 0.5f, 0, 2)});
    for (int x = 2; x < 26; ++x) EXPECT_EQ(pixel(x, 4), 2) << x;
    // Row 5 has its own right edge, starting at x = 10.
    for (int x = 2; x < 10; ++x) EXPECT_EQ(pixel(x, 5), 2) << x;
    EXPECT_EQ(pixel(10, 5), 0);
}

}  // namespace
