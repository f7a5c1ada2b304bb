#include <set>

#include "scene_fixture.h"

namespace {

class painter : public scene_stage {
protected:
    static painter_vertex at(float x, float y, float z = 1.0f) { return {x, y, z, 0}; }
    static const float* p3(std::initializer_list<float> v) {
        static thread_local float store[8][3];
        static thread_local int next = 0;
        float* out = store[next++ % 8];
        std::copy(v.begin(), v.end(), out);
        return out;
    }
    static void prepare_identity() {
        const float zero[3] = {0, 0, 0};
        painter_prepare(zero, zero, zero, zero);
    }
    // Pixels of one row that differ from zero, as a set of columns.
    static std::set<int> row_pixels(int y) {
        std::set<int> s;
        for (int x = 0; x < 320; ++x)
            if (pixel(x, y)) s.insert(x);
        return s;
    }
};

struct span_case {
    float xa, xb;
    int first, last;  // expected columns drawn, first > last for none
};

TEST_F(painter, span_ends) {
    const span_case cases[] = {
        {5.0f, 5.0f, 1, 0},      // empty: the right end is exclusive
        {5.3f, 5.3f, 5, 5},      // the left end truncates toward zero
        {-0.5f, 3.0f, 0, 2},     // starts at pixel 0
        {10.0f, 4.0f, 4, 9},     // ends given in either order
        {300.0f, 400.0f, 300, 319},
        {-20.0f, -1.0f, 1, 0},   // both left of the frame
        {320.0f, 330.0f, 1, 0},  // both right of it
        {-1e9f, 2.5f, 0, 2},     // a far-off end costs nothing extra
    };
    painter_blend = 1;
    for (const auto& c : cases) {
        std::memset(vga_buffer, 0, frame_bytes);
        fill_span(c.xa, c.xb, 7.0f, 4);  // additive 4: (4 >> 2) | 4 = 5
        std::set<int> expected;
        for (int x = c.first; x <= c.last; ++x) expected.insert(x);
        EXPECT_EQ(row_pixels(7), expected) << c.xa << ".." << c.xb;
        EXPECT_EQ(count_nonzero(), static_cast<int>(expected.size()));
    }
}

TEST_F(painter, span_rows_outside_the_frame_draw_nothing) {
    painter_blend = 1;
    for (float y : {-1.0f, 200.0f, 250.0f}) fill_span(0, 319, y, 4);
    EXPECT_EQ(count_nonzero(), 0);
    fill_span(0, 320, 199.0f, 4);
    EXPECT_EQ(count_nonzero(), 320);
}

TEST_F(painter, additive_and_noise_modes) {
    painter_blend = 1;
    std::memset(vga_buffer, 0xC0, frame_bytes);
    fill_span(0, 10, 0, 0x40);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(x, 0), static_cast<uint8_t>(0xC0 + 0x50));
    painter_blend = 0;
    std::set<int> seen;
    fill_span(0, 320, 1, 0xC0);
    for (int x = 0; x < 320; ++x) {
        ASSERT_GE(pixel(x, 1), 0xC0);
        ASSERT_LE(pixel(x, 1), 0xC3);
        seen.insert(pixel(x, 1));
    }
    EXPECT_EQ(seen.size(), 4u) << "all four dither values appear";
}

TEST_F(painter, near_plane_rejection) {
    painter_blend = 1;
    struct near_case {
        float z;
        bool drawn;
    } cases[] = {{0.19f, false}, {0.2f, true}, {1.0f, true}};
    for (const auto& c : cases) {
        std::memset(vga_buffer, 0, frame_bytes);
        painter_vertex a = at(10, 10), b = at(40, 10, c.z), d = at(25, 40);
        fill_triangle(a, b, d, 4);
        EXPECT_EQ(count_nonzero() > 0, c.drawn) << c.z;
    }
}

TEST_F(painter, draw_pass_skips_triangles_at_or_behind_the_near_limit) {
    // After projection z stays as transformed; 0.1 and below is never drawn.
    painter_clear();
    painter_add(p3({-0.5f, -0.5f, 0.1f}), p3({0.5f, -0.5f, 0.1f}), p3({0.0f, 0.5f, 0.1f}), 8);
    painter_blend = 1;
    prepare_identity();
    painter_draw();
    EXPECT_EQ(count_nonzero(), 0);
    painter_clear();
    painter_add(p3({-0.5f, -0.5f, 1.0f}), p3({0.5f, -0.5f, 1.0f}), p3({0.0f, 0.5f, 1.0f}), 8);
    prepare_identity();
    painter_draw();
    EXPECT_GT(count_nonzero(), 0);
}

TEST_F(painter, flat_triangle_draws_at_most_one_pixel) {
    painter_blend = 1;
    for (float x : {10.0f, 10.4f}) {
        std::memset(vga_buffer, 0, frame_bytes);
        painter_vertex a = at(x, 50.7f), b = at(60, 50.2f), c = at(100, 50.9f);
        fill_triangle(a, b, c, 4);
        EXPECT_LE(count_nonzero(), 1) << x;
    }
}

TEST_F(painter, horizontal_top_edge_gets_at_most_one_pixel_on_its_row) {
    painter_blend = 1;
    painter_vertex a = at(10, 20), b = at(60, 20), c = at(35, 50);
    fill_triangle(a, b, c, 4);
    EXPECT_LE(row_pixels(20).size(), 1u);
    EXPECT_GT(row_pixels(21).size(), 40u);
    EXPECT_FALSE(row_pixels(49).empty());
    EXPECT_LE(row_pixels(50).size(), 1u);  // the bottom vertex alone
    EXPECT_TRUE(row_pixels(51).empty());
}

TEST_F(painter, halves_crossing_the_frame_edges_are_dropped) {
    painter_blend = 1;
    // Top vertex above row 0: the whole upper half goes; the lower half runs
    // up from the bottom vertex to the middle row.
    painter_vertex a = at(50, -10), b = at(20, 30), c = at(80, 60);
    fill_triangle(a, b, c, 4);
    for (int y = 0; y <= 30; ++y) EXPECT_TRUE(row_pixels(y).empty()) << y;
    EXPECT_FALSE(row_pixels(31).empty());
    // Bottom vertex below row 200: the lower half goes.
    std::memset(vga_buffer, 0, frame_bytes);
    painter_vertex d = at(50, 150), e = at(20, 170), f = at(80, 230);
    fill_triangle(d, e, f, 4);
    EXPECT_FALSE(row_pixels(170).empty());
    for (int y = 171; y < 200; ++y) EXPECT_TRUE(row_pixels(y).empty()) << y;
}

TEST_F(painter, empty_list_draws_nothing_and_one_triangle_is_drawn) {
    painter_clear();
    painter_blend = 1;
    prepare_identity();
    painter_draw();
    EXPECT_EQ(count_nonzero(), 0);
    painter_add(p3({-0.5f, -0.5f, 2.0f}), p3({0.5f, -0.5f, 2.0f}), p3({0.0f, 0.5f, 2.0f}), 0x40);
    prepare_identity();
    painter_draw();
    // d = 2, so the corners land at 160 +- 40 and 100 +- 40.
    EXPECT_EQ(count_value(0x50), count_nonzero());
    EXPECT_GT(count_nonzero(), 1000);
    EXPECT_EQ(pixel(160, 110), 0x50);
    EXPECT_EQ(pixel(125, 130), 0);
}

TEST_F(painter, larger_depth_key_is_painted_last) {
    // Two overlapping squares in noise mode: the far one (larger key) wins.
    painter_clear();
    for (auto [z, colour] : {std::pair{2.0f, 0x40}, std::pair{4.0f, 0x80}}) {
        painter_add(p3({-1, -1, z}), p3({1, -1, z}), p3({1, 1, z}), colour);
        painter_add(p3({-1, -1, z}), p3({1, 1, z}), p3({-1, 1, z}), colour);
    }
    painter_blend = 0;
    prepare_identity();
    painter_draw();
    EXPECT_EQ(pixel(160, 100) & 0xFC, 0x80);
    EXPECT_EQ(pixel(160 + 70, 100) & 0xFC, 0x40);  // only the near one reaches here
}

TEST_F(painter, transform_rotates_then_moves_then_views) {
    painter_clear();
    painter_add(p3({1, 0, 0}), p3({0, 1, 0}), p3({0, 0, 1}), 1);
    const float quarter = 1.5707964f;
    const float model_angles[3] = {quarter, 0, 0};  // (x, z) turn: x -> z
    const float model_offset[3] = {0, 0, 10};
    const float view_angles[3] = {0, 0, 0};
    const float view_offset[3] = {0, 2, 0};
    painter_prepare(view_offset, model_angles, model_offset, view_angles);
    // (1,0,0) turns to (0,0,1), moves to z 11, then y 2; projected with
    // d = 11 * 90 / 180 + 1 = 6.5.
    bool found = false;
    for (int i = 0; i < 3; ++i) {
        const painter_vertex& v = painter_vertices[i];
        if (std::abs(v.z - 11.0f) < 1e-4f) {
            found = true;
            EXPECT_NEAR(v.x, 160.0f, 1e-3f);
            EXPECT_NEAR(v.y, 100.0f + 160.0f * 2.0f / 6.5f, 1e-3f);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(painter, list_never_overflows) {
    painter_clear();
    for (int i = 0; i < 300; ++i) painter_add(p3({0, 0, 1}), p3({1, 0, 1}), p3({0, 1, 1}), i);
    EXPECT_EQ(painter_vertex_count, painter_max_vertices);
    EXPECT_EQ(painter_vertices[painter_max_vertices - 1].colour, 224.0f);  // the 225th triangle kept
}

TEST_F(painter, non_finite_coordinates_draw_bounded_and_safely) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    painter_clear();
    painter_add(p3({nan, 0, 1}), p3({1, nan, 1}), p3({0, 1, nan}), 3);
    painter_add(p3({-inf, 0, 1}), p3({inf, 0.5f, 1}), p3({0, 1, 1}), 3);
    painter_add(p3({-1e30f, -1, 1}), p3({1e30f, 0, 1}), p3({0, 1e30f, 1}), 3);
    painter_add(p3({-0.5f, -0.5f, 2.0f}), p3({0.5f, -0.5f, 2.0f}), p3({0.0f, 0.5f, 2.0f}), 0x40);
    painter_blend = 1;
    prepare_identity();
    painter_draw();
    EXPECT_GT(count_nonzero(), 0);
}

}  // namespace
