#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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
        {5.0f, 5.0f, 1, 0},                                 // empty: the right end is exclusive
        {5.3f, 5.3f, 5, 5},                                 // the left end truncates toward zero
        {-0.5f, 3.0f, 0, 2},                                // starts at pixel 0
        {10.0f, 4.0f, 4, 9},                                // ends given in either order
        {300.0f, 400.0f, 300, 319}, {-20.0f, -1.0f, 1, 0},  // both left of the frame
        {320.0f, 330.0f, 1, 0},                             // both right of it
        {-1e9f, 2.5f, 0, 2},                                // a far-off end costs nothing extra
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

// The order prepare leaves the triangles in, far first, named by colour.
struct depth_order_case {
    const char* name;
    std::vector<float> depths;     // one per triangle, all three corners
    std::vector<int> far_to_near;  // the triangles' places in the list
};
void PrintTo(const depth_order_case& c, std::ostream* os) { *os << c.name; }

// With `spread` one corner of each triangle lies far nearer than the other
// two, so the key (half the sum of the three depths) needs every bit of its
// double; the order is the same.
class painter_order : public scene_stage, public testing::WithParamInterface<std::tuple<depth_order_case, bool>> {};

TEST_P(painter_order, far_first_and_equal_depths_in_list_order) {
    const depth_order_case& c = std::get<0>(GetParam());
    const bool spread = std::get<1>(GetParam());
    painter_clear();
    for (size_t t = 0; t < c.depths.size(); ++t) {
        // Corners left of and above the centre keep a negative zero through
        // the turns by zero (x * sin 0 is then -0, and -0 + -0 stays -0).
        const float z = c.depths[t];
        const float a[3] = {-1, -1, z}, b[3] = {-2, -1, z}, d[3] = {-1, -2, spread ? z * 1e-10f : z};
        painter_add(a, b, d, static_cast<int32_t>(t));
    }
    const float minus_zero[3] = {-0.0f, -0.0f, -0.0f}, zero[3] = {0, 0, 0};
    painter_prepare(minus_zero, zero, minus_zero, zero);
    std::vector<int> order;
    for (int i = 0; i < painter_vertex_count; i += 3) order.push_back(static_cast<int>(painter_vertices[i].colour));
    EXPECT_EQ(order, c.far_to_near);
    for (int i = 0; i < painter_vertex_count; ++i)
        EXPECT_EQ(painter_vertices[i].colour, painter_vertices[i - i % 3].colour) << "corners stay with their triangle";
}

// Many ties, more than a sort's small-range pass handles: depth t % 3.
depth_order_case three_depths(int triangles) {
    depth_order_case c{"many_ties_in_list_order", {}, {}};
    for (int t = 0; t < triangles; ++t) c.depths.push_back(static_cast<float>(t % 3));
    for (int d = 2; d >= 0; --d)
        for (int t = 0; t < triangles; ++t)
            if (t % 3 == d) c.far_to_near.push_back(t);
    return c;
}

const float nan_depth = std::numeric_limits<float>::quiet_NaN();
const float inf_depth = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    cases, painter_order,
    testing::Combine(
        testing::Values(depth_order_case{"distinct", {2, 7, 1, 5, 3}, {1, 3, 4, 0, 2}},
                        depth_order_case{"ties_in_list_order", {2, 5, 2, 5, 3, 5}, {1, 3, 5, 4, 0, 2}},
                        depth_order_case{"both_zeros_are_one_depth", {-0.0f, 1, 0.0f, -0.0f, -1}, {1, 0, 2, 3, 4}},
                        // an infinite depth turns into not-a-number (infinity times sin 0)
                        depth_order_case{"not_a_number_last",
                                         {nan_depth, -inf_depth, 1, nan_depth, 1e30f, inf_depth},
                                         {4, 2, 0, 1, 3, 5}},
                        depth_order_case{"nearly_equal", {1.0000001f, 1.0f, 1.0000002f, 1.0f}, {2, 0, 1, 3}},
                        depth_order_case{"one", {4}, {0}}, three_depths(painter_max_triangles)),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<depth_order_case, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_spread" : "");
    });

TEST_F(painter, spans_ending_near_the_frame_end_match_pixel_by_pixel) {
    // The last row's right end and spans around the 16-pixel block, in both
    // modes, against a plain per-pixel fill of the same span.
    struct span {
        float xa, xb, y;
    };
    const span spans[] = {{300.0f, 319.5f, 199}, {303.2f, 320.0f, 199}, {310, 330, 199}, {0, 16, 199},
                          {2.5f, 18.5f, 198},    {2.5f, 19.5f, 198},    {5, 5.5f, 0},    {318.5f, 400, 199}};
    for (int blend : {1, 0}) {
        for (const span& sp : spans) {
            for (int i = 0; i < frame_bytes; ++i) vga_buffer[i] = static_cast<uint8_t>(i * 7);
            std::vector<uint8_t> expected(vga_buffer, vga_buffer + frame_bytes);
            const int first = std::max(0, static_cast<int>(std::min(sp.xa, sp.xb)));
            const int end = std::min(320, static_cast<int>(std::ceil(std::max(sp.xa, sp.xb))));
            ge_srand(77);
            const int y = static_cast<int>(sp.y);
            for (int x = first; x < end; ++x) {
                uint8_t& p = expected[static_cast<size_t>(320 * y + x)];
                p = blend == 1 ? static_cast<uint8_t>(p + 0x15) : static_cast<uint8_t>(0x14 | (ge_rand() % 4));
            }
            const int next = ge_rand();
            painter_blend = static_cast<int16_t>(blend);
            ge_srand(77);
            fill_span(sp.xa, sp.xb, sp.y, 0x14);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), vga_buffer))
                << "mode " << blend << " span " << sp.xa << ".." << sp.xb << " row " << sp.y;
            EXPECT_EQ(ge_rand(), next) << "mode " << blend << " span " << sp.xa << ".." << sp.xb;
        }
    }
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
