/*
 * Checks the painter from single spans up to whole passes over a triangle list. painter_clear
 * empties the list, painter_add appends to it, and painter_prepare turns, moves and projects the
 * corners in place and sorts the triangles far first; painter_draw then walks the list from its
 * end, so the farthest is painted last. The tests share the global list, `painter_blend`,
 * `vga_buffer` and the random generator, so each sets what it depends on. Hand-worked cases fix
 * the edge rules, and plain reference versions written here are compared with the real ones bit by
 * bit, including the number of generator steps used.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/convert.h"
#include "scene_fixture.h"

namespace {

class painter : public scene_stage {
protected:
    static painter_vertex at(float x, float y, float z = 1.0f) { return {x, y, z, 0}; }
    // Hands out eight slots in turn, so the three corners of one painter_add call have separate
    // storage. A pointer is good only until the eighth call after it, and a list of more than
    // three values would run past its slot.
    static const float* p3(std::initializer_list<float> v) {
        static thread_local float store[8][3];
        static thread_local int next = 0;
        float* out = store[next++ % 8];
        std::copy(v.begin(), v.end(), out);
        return out;
    }
    // With nothing turned or moved, only the projection and the sort remain: a corner at depth z
    // is divided by d = z / 2 + 1 and lands around (160, 100).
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
        // The whole frame must hold no more pixels than the row does, so nothing was drawn outside
        // row 7.
        EXPECT_EQ(count_nonzero(), static_cast<int>(expected.size()));
    }
}

TEST_F(painter, span_rows_outside_the_frame_draw_nothing) {
    painter_blend = 1;
    for (float y : {-1.0f, 200.0f, 250.0f}) fill_span(0, 319, y, 4);
    EXPECT_EQ(count_nonzero(), 0);
    // The right end is exclusive, so 320 and not 319 is needed to fill the row, and 199 is the
    // last row that draws.
    fill_span(0, 320, 199.0f, 4);
    EXPECT_EQ(count_nonzero(), 320);
}

TEST_F(painter, additive_and_noise_modes) {
    painter_blend = 1;
    std::memset(vga_buffer, 0xC0, frame_bytes);
    fill_span(0, 10, 0, 0x40);
    // Additive mode adds (0x40 >> 2) | 0x40 = 0x50 and lets the byte wrap: 0xC0 + 0x50 = 0x110 is
    // stored as 0x10.
    for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(x, 0), static_cast<uint8_t>(0xC0 + 0x50));
    painter_blend = 0;
    std::set<int> seen;
    // Noise mode replaces the pixel instead of adding to it: the colour with a random 0 to 3 in
    // its low two bits, so 0xC0 to 0xC3.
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
        // Only one corner's depth varies: a single corner nearer than 0.2 drops the whole
        // triangle, and 0.2 itself is still drawn.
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
        // All three rows truncate to 50, so the triangle has no height and its slopes divide by
        // zero. Only the top corner's row is left, where both span ends share one column, which
        // gives one pixel at most.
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
    // The lower half is stepped up from the bottom corner and ends one row below the middle one.
    // Row 21 is 29 steps up, and the sides part by 50 / 30 columns a step, so it is about 48
    // columns wide.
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
    // The middle row belongs to the upper half, so row 170 is drawn although the lower half is
    // dropped.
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
    // At depth 2 the divisor is 2 and the square reaches 80 pixels from the centre; at depth 4 it
    // is 3 and the reach is about 53. Column 230 is therefore covered by the near square alone.
    for (auto [z, colour] : {std::pair{2.0f, 0x40}, std::pair{4.0f, 0x80}}) {
        painter_add(p3({-1, -1, z}), p3({1, -1, z}), p3({1, 1, z}), colour);
        painter_add(p3({-1, -1, z}), p3({1, 1, z}), p3({-1, 1, z}), colour);
    }
    painter_blend = 0;
    prepare_identity();
    painter_draw();
    // The mask removes the two noise bits, leaving the colour.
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
        // The colour is the triangle's place in the list, which lets the order be read back after
        // the sort. It is kept in eight bits, enough for the 225 triangles a list holds.
        painter_add(a, b, d, static_cast<int32_t>(t));
    }
    // The offsets are -0 because adding +0 would turn a coordinate of -0 into +0 and lose the case
    // that the corners set up.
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
    // Builds the expected order group by group: the triangles of depth 2 first (2, 5, 8 and so
    // on), then depth 1 (1, 4, 7), then depth 0 (0, 3, 6), each group in list order.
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
            // A patterned background makes a write outside the span visible, and shows whether
            // additive mode really added to what was there.
            for (int i = 0; i < frame_bytes; ++i) vga_buffer[i] = static_cast<uint8_t>(i * 7);
            std::vector<uint8_t> expected(vga_buffer, vga_buffer + frame_bytes);
            // The left end truncates and the right end rounds up, both held to the frame: 2.5 to
            // 18.5 covers columns 2 to 18, which is 17 pixels, one more than a block of 16.
            const int first = std::max(0, static_cast<int>(std::min(sp.xa, sp.xb)));
            const int end = std::min(320, static_cast<int>(std::ceil(std::max(sp.xa, sp.xb))));
            ge_srand(77);
            const int y = static_cast<int>(sp.y);
            for (int x = first; x < end; ++x) {
                uint8_t& p = expected[static_cast<size_t>(320 * y + x)];
                // The additive step for 0x14 is (0x14 >> 2) | 0x14 = 0x15. Noise takes one
                // generator call per pixel, from left to right.
                p = blend == 1 ? static_cast<uint8_t>(p + 0x15) : static_cast<uint8_t>(0x14 | (ge_rand() % 4));
            }
            // The value after the last one used. If fill_span, started from the same seed, then
            // yields it too, it took exactly one step per noise pixel and none in additive mode.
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
        // The corner is found by its depth, which is unique: the other two end at depth 10, since
        // (0,1,0) keeps z 0 and (0,0,1) turns to z near 0.
        if (std::abs(v.z - 11.0f) < 1e-4f) {
            found = true;
            EXPECT_NEAR(v.x, 160.0f, 1e-3f);
            EXPECT_NEAR(v.y, 100.0f + 160.0f * 2.0f / 6.5f, 1e-3f);
        }
    }
    EXPECT_TRUE(found);
}

TEST(painter_projection, a_depth_times_90_over_180_is_half_the_depth_in_every_bit) {
    // The projection takes z / 2 for z * 90 / 180: the same double for every
    // float, from the smallest subnormal through every exponent to the
    // largest, not-a-number and infinities included.
    std::vector<float> depths = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    // The step gives about 112 values for each exponent, as 0x00800000 / 0x12345 is a little over
    // 112. The loop ends below 0xFF800000, so the counter cannot wrap round.
    for (uint32_t bits = 0; bits < 0xFF800000u; bits += 0x00012345u) {
        float z;
        std::memcpy(&z, &bits, sizeof z);
        depths.push_back(z);
        depths.push_back(-z);
    }
    for (const float z : depths) {
        const double two_steps = static_cast<double>(z) * 90.0f / 180.0f, one_step = static_cast<double>(z) * 0.5;
        // Compared as bytes because == would call 0 and -0 equal and a not-a-number different from
        // itself.
        EXPECT_EQ(std::memcmp(&two_steps, &one_step, sizeof one_step), 0) << z;
    }
}

// A view that turns by nothing (every angle 0 or -0) is applied in float;
// the projected records must be those of the double form, bit for bit,
// for ordinary, zero-signed, huge and non-finite coordinates.
painter_vertex projected_the_double_way(painter_vertex v, const float model_angles[3], const float model_offset[3],
                                        const float view_angles[3], const float view_offset[3]) {
    // Turns in the planes (x, z), (y, z) and (x, y), in that order, each working on the result of
    // the one before. Sines and cosines are rounded to float first, the products are taken in
    // double, and each coordinate is rounded again when stored; moving any of these roundings can
    // change the last bit.
    const auto turn = [](painter_vertex& p, const float a[3]) {
        const double ca = static_cast<float>(std::cos(static_cast<double>(a[0])));
        const double sa = static_cast<float>(std::sin(static_cast<double>(a[0])));
        const double cb = static_cast<float>(std::cos(static_cast<double>(a[1])));
        const double sb = static_cast<float>(std::sin(static_cast<double>(a[1])));
        const double cc = static_cast<float>(std::cos(static_cast<double>(a[2])));
        const double sc = static_cast<float>(std::sin(static_cast<double>(a[2])));
        // Both old values are kept because the line for z still needs x as it was before the turn.
        const double x0 = p.x, z0 = p.z;
        p.x = static_cast<float>(x0 * ca - z0 * sa);
        p.z = static_cast<float>(z0 * ca + x0 * sa);
        const double y1 = p.y, z1 = p.z;
        p.y = static_cast<float>(y1 * cb - z1 * sb);
        p.z = static_cast<float>(y1 * sb + z1 * cb);
        const double x2 = p.x, y2 = p.y;
        p.x = static_cast<float>(x2 * cc - y2 * sc);
        p.y = static_cast<float>(y2 * cc + x2 * sc);
    };
    const auto move = [](painter_vertex& p, const float o[3]) {
        p.x = p.x + o[0];
        p.y = p.y + o[1];
        p.z = p.z + o[2];
    };
    turn(v, model_angles);
    move(v, model_offset);
    turn(v, view_angles);
    move(v, view_offset);
    // The depth is halved and 1 added, so the division by d is by zero at z = -2 and gives
    // infinities or not-a-number, not a trap.
    const double d = static_cast<double>(v.z) * 90.0f / 180.0f + 1;
    // Both axes are scaled by 160 around the centre (160, 100). Depth and colour pass through
    // unprojected.
    return {static_cast<float>(160.0f + 160.0f * (v.x / d)), static_cast<float>(100.0f + 160.0f * (v.y / d)), v.z,
            v.colour};
}

struct view_case {
    const char* name;
    float view_angles[3];
};
void PrintTo(const view_case& c, std::ostream* os) { *os << c.name; }

class painter_view : public scene_stage, public testing::WithParamInterface<view_case> {};

TEST_P(painter_view, projects_as_the_double_form_does) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -0.0f, 1.5f, -2.25f, 7.0f, 1e-30f, -1e30f, 3e38f, inf, -inf, nan};
    const float model_angles[3] = {0.3f, -1.2f, 2.0f}, model_offset[3] = {-0.0f, 0.5f, 4.0f},
                view_offset[3] = {0.25f, -0.0f, 1.0f};
    painter_clear();
    std::vector<painter_vertex> listed;
    // Gives 11 triangles, one per entry of `values`. Steps of 3 modulo 11 reach every entry, so
    // each value is once the x of a first corner, and the offsets 4 and 7 mix it with different
    // neighbours.
    for (size_t i = 0; i + 2 < std::size(values) * 3; i += 3) {
        const float a[3] = {values[i % std::size(values)], values[(i + 4) % std::size(values)],
                            values[(i + 7) % std::size(values)]};
        const float b[3] = {values[(i + 1) % std::size(values)], -values[(i + 5) % std::size(values)], 2.0f};
        const float c[3] = {-values[(i + 2) % std::size(values)], 1.0f, values[(i + 9) % std::size(values)]};
        painter_add(a, b, c, static_cast<int32_t>(i / 3));
        for (const float* p : {a, b, c})
            listed.push_back({p[0], p[1], p[2], static_cast<float>(static_cast<int32_t>(i / 3) & 0xFF)});
    }
    painter_prepare(view_offset, model_angles, model_offset, GetParam().view_angles);
    // The list comes back in depth order; each record is matched to its
    // triangle by colour and corner.
    for (int i = 0; i < painter_vertex_count; ++i) {
        const painter_vertex& got = painter_vertices[i];
        const painter_vertex want =
            projected_the_double_way(listed[static_cast<size_t>(3 * static_cast<int>(got.colour) + i % 3)],
                                     model_angles, model_offset, GetParam().view_angles, view_offset);
        for (auto [g, w] : {std::pair{got.x, want.x}, std::pair{got.y, want.y}, std::pair{got.z, want.z}}) {
            // Which not-a-number comes out may depend on the order of operations, so only its kind
            // is compared. Any other value must match in every bit, the sign of zero included.
            if (std::isnan(w)) {
                EXPECT_TRUE(std::isnan(g)) << "record " << i;
            } else {
                EXPECT_EQ(std::memcmp(&g, &w, sizeof g), 0) << "record " << i << ": " << g << " against " << w;
            }
        }
    }
}

// The first two views have only zero angles, of either sign; the third really turns and so takes
// the general way.
INSTANTIATE_TEST_SUITE_P(views, painter_view,
                         testing::Values(view_case{"unturned", {0, 0, 0}},
                                         view_case{"unturned_minus_zero", {-0.0f, 0, -0.0f}},
                                         view_case{"turned", {0, 0, 0.2f}}),
                         [](const testing::TestParamInfo<view_case>& info) { return std::string(info.param.name); });

TEST_F(painter, list_never_overflows) {
    painter_clear();
    // Triangles past the limit are dropped, not written over earlier ones: the last record kept
    // has colour 224 and not 299.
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
    // An ordinary triangle among the odd ones, so the pass must still draw something after or
    // before meeting them.
    painter_add(p3({-0.5f, -0.5f, 2.0f}), p3({0.5f, -0.5f, 2.0f}), p3({0.0f, 0.5f, 2.0f}), 0x40);
    painter_blend = 1;
    prepare_identity();
    painter_draw();
    EXPECT_GT(count_nonzero(), 0);
}

// The draw pass against the painter's fill written the plain way: one
// triangle, one span and one pixel at a time, a generator call per noise
// pixel. The pass sets triangles up four at a time and places spans in
// batches, so the cases take lists whose length leaves a partial group, and
// passes with more rows than one batch holds.
void reference_span(std::vector<uint8_t>& frame, float xa, float xb, int32_t y, int32_t colour, bool additive) {
    // Refused only when both ends lie beyond the same side. The right limit is 319 and not 320, so
    // a span from 319.2 to 319.8 draws nothing. Comparisons with not-a-number are false, so such
    // ends get past this line.
    if ((xa < 0 && xb < 0) || (xa > 319 && xb > 319)) return;
    const float left = xa > xb ? xb : xa;
    const float right = xa > xb ? xa : xb;
    const int32_t first = std::max<int32_t>(trunc_i32(left), 0);
    // Written as a negated "less than" so that a right end that is not a number returns here too.
    if (!(static_cast<double>(first) < right)) return;
    int32_t end = 320;
    // Rounds the right end up without calling ceil: 5.3 becomes 5, which is less than 5.3, so 6;
    // 5.0 stays 5. Larger values keep 320 and are never converted, as they might not fit an
    // integer.
    if (right <= 320.0f) {
        end = static_cast<int32_t>(right);
        if (static_cast<float>(end) < right) ++end;
    }
    for (int32_t x = first; x < end; ++x) {
        uint8_t& p = frame[static_cast<size_t>(320 * y + x)];
        p = additive ? static_cast<uint8_t>(p + ((colour >> 2) | colour))
                     : static_cast<uint8_t>(colour | (ge_rand() % 4));
    }
}

void reference_triangle(std::vector<uint8_t>& frame, painter_vertex& r0, painter_vertex& r1, painter_vertex& r2,
                        int32_t colour, bool additive) {
    // A depth that is not a number is not less than 0.2 and passes here; the draw pass test sorts
    // it out before the call.
    if (r0.z < 0.2f || r1.z < 0.2f || r2.z < 0.2f) return;
    const painter_vertex *top, *middle, *bottom;
    // The comparisons are strict, so ties fall through in a fixed way: r2 is the bottom only if
    // below both others, then r1 is tried, and r0 takes what is left, including rows that are not
    // numbers. Which corner wins a tie changes the slopes, so the order of the tests matters.
    if (r2.y > r1.y && r2.y > r0.y) {
        bottom = &r2;
        middle = r1.y > r0.y ? &r1 : &r0;
        top = middle == &r1 ? &r0 : &r1;
    } else if (r1.y > r0.y && r1.y > r2.y) {
        bottom = &r1;
        middle = r2.y > r0.y ? &r2 : &r0;
        top = middle == &r2 ? &r0 : &r2;
    } else {
        bottom = &r0;
        middle = r2.y > r1.y ? &r2 : &r1;
        top = middle == &r2 ? &r1 : &r2;
    }
    // Copied before the records are rewritten, because the three pointers refer to those same
    // records.
    const painter_vertex t = *top, m = *middle, b = *bottom;
    // The records end up sorted top to bottom with whole rows, but only x and y move; z and colour
    // stay where they were. The draw pass test compares the records afterwards, so this rewriting
    // is part of the result.
    r0.x = t.x;
    r0.y = trunc_i16(t.y);
    r1.x = m.x;
    r1.y = trunc_i16(m.y);
    r2.x = b.x;
    r2.y = trunc_i16(b.y);
    const double x0 = r0.x, y0 = r0.y, x1 = r1.x, y1 = r1.y, x2 = r2.x, y2 = r2.y;
    // The column where the long side, from top to bottom, crosses the middle row. It divides the
    // triangle into an upper and a lower half.
    const float split = static_cast<float>(x0 + (y1 - y0) / (y2 - y0) * (x2 - x0));
    // Columns per row along the four sides: s0 and s1 lead from the top to the middle corner and
    // the split, s2 and s3 from those two to the bottom. A half without height divides by zero
    // here, but its slopes never reach a drawn span.
    const float s0 = static_cast<float>((x1 - x0) / (y1 - y0));
    const float s1 = static_cast<float>((split - x0) / (y1 - y0));
    const float s2 = static_cast<float>((x2 - x1) / (y2 - y1));
    const float s3 = static_cast<float>((x2 - split) / (y2 - y1));
    const int32_t top_row = static_cast<int32_t>(r0.y), middle_row = static_cast<int32_t>(r1.y),
                  bottom_row = static_cast<int32_t>(r2.y);
    // The half is drawn only if its top row is in the frame; it is not clipped to the part that
    // shows. A start at row -1 thus loses all rows down to the middle one.
    if (top_row >= 0 && top_row <= 199) {
        float xa = r0.x, xb = r0.x;
        for (int32_t y = top_row; y <= std::min<int32_t>(middle_row, 199); ++y) {
            reference_span(frame, xa, xb, y, colour, additive);
            // The ends are summed in float row by row. Working them out as start + n * slope would
            // round differently and could shift a pixel.
            xa = xa + s0;
            xb = xb + s1;
        }
    }
    if (bottom_row >= 0 && bottom_row <= 200) {
        float xa = r2.x, xb = r2.x;
        int32_t y = bottom_row;
        // A bottom row of 200 is just outside the frame but allowed: both ends take one step up
        // first, so drawing starts at row 199 with the right columns.
        if (y == 200 && y > middle_row) {
            xa = xa - s2;
            xb = xb - s3;
            --y;
        }
        // Stops one row below the middle, which the upper half has already drawn; in additive mode
        // a second visit would add the colour twice.
        for (; y >= std::max<int32_t>(middle_row + 1, 0); --y) {
            reference_span(frame, xa, xb, y, colour, additive);
            xa = xa - s2;
            xb = xb - s3;
        }
    }
}

enum class shapes { small, frame_sized, edges_and_odd_values, tiny_on_the_top_and_bottom_rows };

struct draw_case {
    const char* name;
    int triangles;
    shapes shape;
};
void PrintTo(const draw_case& c, std::ostream* os) { *os << c.name; }

// Corners for case `shape`, from a fixed sequence.
struct corner_source {
    uint32_t state;
    // A step of a linear congruential generator that wraps at 32 bits. The upper 24 bits divided
    // by 2^24 fit a float exactly, so the result is at least 0 and always below 1.
    float unit() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
    float between(float lo, float hi) { return lo + (hi - lo) * unit(); }
    painter_vertex corner(shapes shape, const painter_vertex& near) {
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        switch (shape) {
            // Values in braces are evaluated from left to right, so x, y and z draw from the
            // sequence in the same order under any compiler.
            case shapes::small: return {near.x + between(-12, 12), near.y + between(-9, 9), between(0.3f, 5), 0};
            case shapes::frame_sized: return {between(-200, 520), between(-150, 350), between(0.3f, 5), 0};
            case shapes::tiny_on_the_top_and_bottom_rows:
                // A few rows across row 0 or across rows 199 and 200, where
                // the halves are cut and the lower one may start at row 200.
                return {near.x + between(-4, 4), (near.y < 100 ? 0.0f : 200.0f) + between(-3, 3), 1, 0};
            default: {
                // Rows and columns on and around the frame's edges, whole and
                // half values, corners near the near limits, and values that
                // are not finite or out of every range.
                const float xs[] = {-1e30f, -16, -0.5f,  0,   0.25f, 15.5f, 16,  303.7f, 304,
                                    318.5f, 319, 319.5f, 320, 336,   1e9f,  nan, inf,    -inf};
                const float ys[] = {-40000, -1,  -0.5f,  0,   0.5f,     1,     198.5f, 199,
                                    199.5f, 200, 200.5f, 201, 32767.5f, 40000, nan,    inf};
                const float zs[] = {0.05f, 0.1f, 0.15f, 0.19f, 0.2f, 0.21f, 1, nan};
                const auto any = [this](const float* v, size_t n) {
                    // Picks an entry by scaling the unit value to the table's length; the
                    // remainder keeps the index inside even if the product rounds up to n.
                    return v[static_cast<size_t>(unit() * static_cast<float>(n)) % n];
                };
                // One draw decides for both x and y, so about three corners in ten take both from
                // the odd tables. The depth is chosen on its own, odd for about one in five.
                const bool odd = unit() < 0.3f;
                return {odd ? any(xs, std::size(xs)) : between(-20, 340),
                        odd ? any(ys, std::size(ys)) : between(-10, 210), unit() < 0.2f ? any(zs, std::size(zs)) : 1.0f,
                        0};
            }
        }
    }
};

class painter_draw_pass : public scene_stage, public testing::WithParamInterface<std::tuple<draw_case, bool>> {};

TEST_P(painter_draw_pass, matches_one_triangle_one_pixel_at_a_time) {
    const draw_case& c = std::get<0>(GetParam());
    const bool additive = std::get<1>(GetParam());
    // The seed depends on the count and the shape but not on the mode, so the additive and the
    // noise run draw the same triangles.
    corner_source source{static_cast<uint32_t>(c.triangles * 31 + static_cast<int>(c.shape))};
    for (int t = 0; t < c.triangles; ++t) {
        const painter_vertex centre{source.between(-10, 330), source.between(-10, 210), 0, 0};
        for (int k = 0; k < 3; ++k) {
            // Corners go straight into the list as screen positions, without painter_add or
            // painter_prepare, so the pass meets values a projection would rarely give.
            painter_vertices[3 * t + k] = source.corner(c.shape, centre);
            // 37 is odd, so the colours of up to 256 triangles are all different, and a swapped
            // pair would show.
            painter_vertices[3 * t + k].colour = static_cast<float>((t * 37) & 0xFF);
        }
    }
    painter_vertex_count = static_cast<int16_t>(3 * c.triangles);
    for (int i = 0; i < frame_bytes; ++i) vga_buffer[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> expected(vga_buffer, vga_buffer + frame_bytes);
    // The reference gets its own copy, taken before the pass, because both sides rewrite the
    // corners they draw.
    std::vector<painter_vertex> records(painter_vertices, painter_vertices + painter_vertex_count);
    ge_srand(1234);
    // From the end of the list to its start, as painter_draw goes; the order shows in noise mode,
    // where later triangles cover earlier ones.
    for (int t = c.triangles - 1; t >= 0; --t) {
        painter_vertex* v = records.data() + 3 * t;
        // There are two depth limits: this one skips corners at 0.1 or nearer and depths that are
        // not numbers, and reference_triangle refuses those below 0.2. A corner at 0.15 passes
        // here and is refused there, leaving its records untouched.
        if (v[0].z > 0.1f && v[1].z > 0.1f && v[2].z > 0.1f)
            reference_triangle(expected, v[0], v[1], v[2], trunc_i32(v[0].colour) & 0xFF, additive);
    }
    const int next = ge_rand();

    painter_blend = additive ? 1 : 0;
    // The same seed as for the reference, so the noise can be compared pixel by pixel.
    ge_srand(1234);
    painter_draw();
    int differing = 0;
    for (int i = 0; i < frame_bytes; ++i) differing += vga_buffer[i] != expected[static_cast<size_t>(i)];
    EXPECT_EQ(differing, 0) << "pixels differ";
    EXPECT_EQ(ge_rand(), next) << "the generator moved on as many steps";
    EXPECT_EQ(std::memcmp(records.data(), painter_vertices, records.size() * sizeof(painter_vertex)), 0)
        << "the records rewritten alike";
}

// Counts of 1, 3, 5 and 7 leave a group of four incomplete, and so does a full list: 225 = 56 * 4
// + 1.
INSTANTIATE_TEST_SUITE_P(
    cases, painter_draw_pass,
    testing::Combine(testing::Values(draw_case{"one_small", 1, shapes::small},
                                     draw_case{"three_small", 3, shapes::small},
                                     draw_case{"five_small", 5, shapes::small},
                                     draw_case{"a_full_list_small", painter_max_triangles, shapes::small},
                                     draw_case{"two_frame_sized", 2, shapes::frame_sized},
                                     draw_case{"seven_frame_sized", 7, shapes::frame_sized},
                                     draw_case{"a_full_list_frame_sized", painter_max_triangles, shapes::frame_sized},
                                     draw_case{"a_full_list_on_edges_and_odd_values", painter_max_triangles,
                                               shapes::edges_and_odd_values},
                                     draw_case{"a_full_list_tiny_on_the_top_and_bottom_rows", painter_max_triangles,
                                               shapes::tiny_on_the_top_and_bottom_rows}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<draw_case, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_additive" : "_noise");
    });

// Larger lists against a stable sort of the same keys (far first, a depth
// that is not a number nearest, equal depths in list order): random depths
// with many ties, and runs that the sort's buckets leave in the worst order
// (depths one step apart, nearest first, so each moves past all before it;
// one far depth at the end widens the range so that they share a bucket).
struct long_order_case {
    const char* name;
    std::vector<float> (*depths)();
};
void PrintTo(const long_order_case& c, std::ostream* os) { *os << c.name; }

std::vector<float> random_depths(uint32_t seed, int choices) {
    std::vector<float> d;
    uint32_t x = seed;
    for (int t = 0; t < painter_max_triangles; ++t) {
        x = x * 1664525u + 1013904223u;
        // Depths are 1 plus a number of eighths, which float holds exactly, so equal picks are
        // exact ties. With 4 choices they are 1, 1.125, 1.25 and 1.375, shared by 225 triangles.
        d.push_back(1.0f + static_cast<float>((x >> 8) % static_cast<uint32_t>(choices)) / 8.0f);
    }
    return d;
}

std::vector<float> close_depths(bool nearest_first, int tie_every) {
    std::vector<float> d;
    float z = 4.0f;
    for (int t = 0; t < painter_max_triangles; ++t) {
        d.push_back(z);
        // Moves to the very next float, upwards for nearest first. With tie_every 2 it steps after
        // t = 0, 2, 4, so the first depth stands alone and the rest come in equal pairs: 1 and 2,
        // 3 and 4.
        if (t % tie_every == 0) z = std::nextafter(z, nearest_first ? 8.0f : 0.0f);
    }
    d.back() = 1e6f;
    return d;
}

class painter_long_order : public scene_stage, public testing::WithParamInterface<long_order_case> {};

TEST_P(painter_long_order, matches_a_stable_sort_of_the_keys) {
    const std::vector<float> depths = GetParam().depths();
    painter_clear();
    for (size_t t = 0; t < depths.size(); ++t) {
        const float z = depths[t];
        const float a[3] = {1, 1, z}, b[3] = {2, 1, z}, d[3] = {1, 2, z};
        painter_add(a, b, d, static_cast<int32_t>(t));
    }
    const float zero[3] = {0, 0, 0};
    painter_prepare(zero, zero, zero, zero);
    const auto key = [&](int t) {
        // The same key as the painter's, half the sum of the three depths, taken in double so that
        // neighbouring floats keep different keys.
        const double k = (static_cast<double>(depths[t]) + depths[t] + depths[t]) / 2;
        // Minus infinity puts a depth that is not a number last. Left as it is, it would compare
        // false with everything and break the ordering std::stable_sort requires.
        return std::isnan(k) ? -std::numeric_limits<double>::infinity() : k;
    };
    std::vector<int> expected(depths.size());
    for (size_t t = 0; t < depths.size(); ++t) expected[t] = static_cast<int>(t);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return key(a) > key(b); });
    std::vector<int> order;
    for (int i = 0; i < painter_vertex_count; i += 3) order.push_back(static_cast<int>(painter_vertices[i].colour));
    EXPECT_EQ(order, expected);
}

// The lambdas capture nothing and so convert to the plain function pointer the case holds; each
// list is built only when its test runs.
INSTANTIATE_TEST_SUITE_P(
    cases, painter_long_order,
    testing::Values(long_order_case{"random_of_four_depths", [] { return random_depths(1, 4); }},
                    long_order_case{"random_of_forty_depths", [] { return random_depths(2, 40); }},
                    long_order_case{"random_of_a_thousand_depths", [] { return random_depths(3, 1000); }},
                    long_order_case{"close_nearest_first", [] { return close_depths(true, 1); }},
                    long_order_case{"close_farthest_first", [] { return close_depths(false, 1); }},
                    long_order_case{"close_nearest_first_in_pairs", [] { return close_depths(true, 2); }},
                    long_order_case{"close_nearest_first_in_fives", [] { return close_depths(true, 5); }}),
    [](const testing::TestParamInfo<long_order_case>& info) { return std::string(info.param.name); });

}  // namespace
