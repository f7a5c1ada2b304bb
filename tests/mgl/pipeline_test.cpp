/*
 * Feeds vertices through the mgl entry points and checks what the transform, lighting and
 * primitive assembly make of them. An observer hooked in SetUp appends transformed vertices to
 * seen, which the tests index in submission order. Matrices, normals and intensity have to be set
 * before the vertex call that uses them. Some tests read mgl_context or the pixels instead, and
 * the death tests check the message and exit code 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "case_name.h"
#include "mgl_test_support.h"

namespace {

// The observer is a plain function with no link to the fixture, so its results sit at namespace
// scope; they outlive a test, hence the clear in SetUp.
std::vector<mgl_vtx> seen;
void record_transformed(const mgl_vtx&, const mgl_vtx& transformed) { seen.push_back(transformed); }

// Identity matrices; screen x = 16 (x + 1), y = 12 (1 - y) on the 32 x 24 target.
class pipeline_test : public renderer_test {
protected:
    void SetUp() override {
        renderer_test::SetUp();
        seen.clear();
        mgl_set_vertex_observer(record_transformed);
        mgl_matrix_mode(MGL_MODELVIEW);
    }
};
using pipeline_death_test = pipeline_test;

TEST_F(pipeline_test, a_vertex_is_projected_divided_and_mapped_to_the_viewport) {
    mgl_matrix_mode(MGL_PROJECTION);
    // The y scale is 1 / tan(22.5 degrees) = 2.4142 and the x scale 2.4142 / 1.6 = 1.5089. Depth
    // uses -(100.01 / 99.99) = -1.0002 and -2 x 100 x 0.01 / 99.99 = -0.020002.
    mgl_perspective(45, 1.6f, 0.01f, 100);
    mgl_matrix_mode(MGL_MODELVIEW);
    mgl_begin(MGL_POINTS);
    mgl_vertex3(0, 0, -4);
    mgl_vertex3(1, 1, -4);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FLOAT_EQ(seen[0].x, 16.0f);
    EXPECT_FLOAT_EQ(seen[0].y, 12.0f);
    EXPECT_FLOAT_EQ(seen[0].w, 5.0f);  // w - z, element 15 being 1
    EXPECT_NEAR(seen[0].z, (-1.0002 * -4 - 0.020002) / 5, 1e-5);
    EXPECT_NEAR(seen[1].x, 16 * (1.5089 / 5 + 1), 1e-3);
    EXPECT_NEAR(seen[1].y, 12 * (1 - 2.4142 / 5), 1e-3);
}

TEST_F(pipeline_test, a_viewport_offset_moves_the_mapping) {
    mgl_viewport(4, 2, 8, 6);
    mgl_begin(MGL_POINTS);
    // Corner (1, 1) is the top right of the viewport: x = 4 + 8 = 12, and y stays at the top edge,
    // 2.
    mgl_vertex2(1, 1);
    EXPECT_FLOAT_EQ(seen[0].x, 12.0f);
    EXPECT_FLOAT_EQ(seen[0].y, 2.0f);
}

TEST_F(pipeline_test, a_clip_w_of_zero_lands_at_the_origin_with_depth_zero) {
    mgl_intensity(0.5f);
    mgl_color(3);
    mgl_shade_levels(2);
    pixel_ref(0, 0) = 0;
    mgl_begin(MGL_POINTS);
    // A division by this w has no finite result, so x, y and z come out as 0 and the point lands
    // on pixel (0, 0), which was zeroed to prove that the 4 comes from this draw.
    mgl_vertex4(0.7f, 0.3f, 0.2f, 0.0f);
    EXPECT_EQ(seen[0].x, 0.0f);
    EXPECT_EQ(seen[0].y, 0.0f);
    EXPECT_EQ(seen[0].z, 0.0f);
    EXPECT_EQ(seen[0].w, 0.0f);
    EXPECT_EQ(pixel(0, 0), 4);  // trunc(0.5 x 2 + 3)
}

struct light_case {
    const char* what;
    float normal[3];
    float light[4];  // as given to mgl_light_position
    float strength;
    float vertex[3];
    float want;
};
void PrintTo(const light_case& c, std::ostream* os) { *os << c.what; }

class lighting_test : public pipeline_test, public testing::WithParamInterface<light_case> {};

TEST_P(lighting_test, the_lit_intensity_is_the_sum_of_clamped_dot_products) {
    const light_case& c = GetParam();
    mgl_enable(MGL_LIGHTING | MGL_SMOOTH);
    mgl_light_intensity(1, c.strength);
    mgl_light_position(1, c.light[0], c.light[1], c.light[2], c.light[3]);
    mgl_normal(c.normal[0], c.normal[1], c.normal[2]);
    // A decoy: the lit value replaces the current intensity, and adding to it would show up as
    // 1.25 instead of 1.
    mgl_intensity(0.25f);
    mgl_begin(MGL_POINTS);
    mgl_vertex3(c.vertex[0], c.vertex[1], c.vertex[2]);
    EXPECT_NEAR(seen[0].intensity, c.want, 1e-6) << c.what;
}

// Light (0, 1, 1) normalises to (0, 0.7071, 0.7071), whose dot product with +z is 0.7071. For the
// point light, (0, 4, 0) - (0, 1, 0) normalises to (0, 1, 0) and gives 1. The words also become
// test names, so they must stay distinct.
INSTANTIATE_TEST_SUITE_P(
    cases, lighting_test,
    testing::Values(light_case{"facing a direction", {0, 0, 1}, {0, 0, 5, 0}, 1.0f, {0, 0, 0}, 1.0f},
                    light_case{"45 degrees off", {0, 0, 1}, {0, 1, 1, 0}, 1.0f, {0, 0, 0}, 0.70710677f},
                    light_case{"facing away is clamped to 0", {0, 0, -1}, {0, 0, 1, 0}, 1.0f, {0, 0, 0}, 0.0f},
                    light_case{"a long normal is not renormalised", {0, 0, 2}, {0, 0, 1, 0}, 1.0f, {0, 0, 0}, 2.0f},
                    light_case{"half-strength light", {1, 0, 0}, {1, 0, 0, 0}, 0.5f, {0, 0, 0}, 0.5f},
                    light_case{"point light above the vertex", {0, 1, 0}, {0, 4, 0, 1}, 1.0f, {0, 1, 0}, 1.0f},
                    light_case{
                        "point light at the vertex adds nothing", {0, 1, 0}, {0, 1, 0, 1}, 1.0f, {0, 1, 0}, 0.0f},
                    light_case{"a light at 0.000001 is off", {0, 0, 1}, {0, 0, 1, 0}, 0.000001f, {0, 0, 0}, 0.0f}),
    [](const testing::TestParamInfo<light_case>& info) { return words_name(info.param.what); });

TEST_F(pipeline_test, two_lights_add_up_without_clamping) {
    mgl_enable(MGL_LIGHTING);
    // No position is given, so both lights shine from their initial direction, +z, which the
    // normal faces: 1 + 0.75 is kept although it exceeds 1.
    mgl_light_intensity(0, 1.0f);
    mgl_light_intensity(3, 0.75f);
    mgl_normal(0, 0, 1);
    mgl_begin(MGL_POINTS);
    mgl_vertex3(0, 0, 0);
    EXPECT_FLOAT_EQ(seen[0].intensity, 1.75f);
}

TEST_F(pipeline_test, without_lighting_the_vertex_keeps_the_current_intensity) {
    mgl_light_intensity(0, 1.0f);
    mgl_normal(0, 0, 1);
    mgl_intensity(0.3f);
    mgl_begin(MGL_POINTS);
    mgl_vertex3(0, 0, 0);
    EXPECT_FLOAT_EQ(seen[0].intensity, 0.3f);
}

TEST_F(pipeline_test, flat_lighting_copies_the_first_vertex_intensity) {
    mgl_enable(MGL_LIGHTING);
    mgl_light_intensity(0, 1.0f);
    mgl_begin(MGL_TRIANGLES);
    // Lit on their own, these would give 1, 0, 0 and 0, 1, 1. Flat shading spreads the first
    // vertex's value over its triangle, so the results are 1, 1, 1 and 0, 0, 0; the second
    // triangle proves that the value is taken afresh.
    const float normals[6][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}};
    for (const auto& n : normals) {
        mgl_normal(n[0], n[1], n[2]);
        mgl_vertex3(0, 0, 0);
    }
    const float want[6] = {1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(seen[i].intensity, want[i]) << "vertex " << i;

    seen.clear();
    mgl_enable(MGL_SMOOTH);
    mgl_begin(MGL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
        mgl_normal(normals[i][0], normals[i][1], normals[i][2]);
        mgl_vertex3(0, 0, 0);
    }
    // The second vertex tells the modes apart: its own normal gives 0, where flat shading would
    // have copied 1.
    EXPECT_FLOAT_EQ(seen[1].intensity, 0.0f);
}

TEST_F(pipeline_test, the_normal_is_turned_by_the_modelview) {
    mgl_enable(MGL_LIGHTING);
    mgl_light_intensity(0, 1.0f);  // toward +z in eye space
    mgl_rotate(90, 0, 1, 0);       // turns object -x toward eye +z
    mgl_normal(-1, 0, 0);
    mgl_begin(MGL_POINTS);
    mgl_vertex3(0, 0, 0);
    EXPECT_NEAR(seen[0].intensity, 1.0f, 1e-6);
}

struct light_position_case {
    float in[4];
    float want[4];
};
void PrintTo(const light_position_case& c, std::ostream* os) {
    *os << '(' << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ", " << c.in[3] << ')';
}

class light_position_test : public pipeline_test, public testing::WithParamInterface<light_position_case> {};

TEST_P(light_position_test, positions_are_divided_and_directions_normalised) {
    const auto& c = GetParam();
    mgl_light_position(2, c.in[0], c.in[1], c.in[2], c.in[3]);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(mgl_context.light_pos[2][i], c.want[i], 1e-3) << i;
}

// (-0.5, 0.5, 1) has length 1.2247, which gives -0.408, 0.408, 0.816. The point is divided by its
// fourth component, which is itself stored unchanged as 2. A zero direction stays zero rather than
// turning into NaN.
INSTANTIATE_TEST_SUITE_P(cases, light_position_test,
                         testing::Values(light_position_case{{-0.5f, 0.5f, 1, 0}, {-0.408f, 0.408f, 0.816f, 0}},
                                         light_position_case{{2, 4, 6, 2}, {1, 2, 3, 2}},
                                         light_position_case{{0, 0, 0, 0}, {0, 0, 0, 0}}),
                         [](const testing::TestParamInfo<light_position_case>& info) {
                             // gtest needs unique names, so a further case with the same traits as
                             // an existing one needs another suffix here.
                             const float* v = info.param.in;
                             return std::string(v[3] == 0 ? "direction" : "point") +
                                    (v[0] == 0 && v[1] == 0 && v[2] == 0 ? "_zero" : "") +
                                    (v[3] != 0 && v[3] != 1 ? "_scaled" : "");
                         });

TEST_F(pipeline_test, the_light_position_uses_the_modelview_whatever_the_mode) {
    mgl_translate(0, 0, -3);
    mgl_matrix_mode(MGL_PROJECTION);
    // The point is transformed when it is set. With the current matrix, still the identity
    // projection, z would be 0 instead of -3.
    mgl_light_position(0, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(mgl_context.light_pos[0][2], -3.0f);
}

TEST_F(pipeline_test, seven_triangle_vertices_draw_two_triangles_and_the_rest_is_dropped) {
    mgl_intensity(0);
    mgl_color(9);
    mgl_begin(MGL_TRIANGLES);
    // Two counter-clockwise (as displayed) triangles, the second one lower.
    const float tri[3][2] = {{-0.5f, 0.9f}, {-0.9f, 0.1f}, {-0.1f, 0.1f}};
    for (const auto& p : tri) mgl_vertex2(p[0], p[1]);
    for (const auto& p : tri) mgl_vertex2(p[0] + 1.0f, p[1] - 1.0f);
    mgl_vertex2(0, 0);
    // Six vertices completed two triangles; the seventh is still waiting for partners.
    EXPECT_EQ(mgl_context.vcount, 1);
    const int drawn = lit_count();
    EXPECT_GT(drawn, 0);
    EXPECT_NE(pixel(8, 7), 0);    // inside the first triangle
    EXPECT_NE(pixel(24, 19), 0);  // inside the second one
    // Beginning again discards the waiting vertex; if it were kept, the two vertices below would
    // complete a third triangle.
    mgl_begin(MGL_TRIANGLES);
    EXPECT_EQ(mgl_context.vcount, 0);
    mgl_vertex2(0.5f, 0.5f);
    mgl_vertex2(0.4f, 0.2f);
    EXPECT_EQ(lit_count(), drawn);
}

TEST_F(pipeline_test, begin_derives_the_winding_from_front_face_and_cull_face) {
    struct {
        // The winding is 1 exactly when front and cull_back are equal. It is worked out in
        // mgl_begin, so both setters have to run before it.
        int16_t front, cull_back, winding;
    } table[] = {{0, 1, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}};
    for (const auto& c : table) {
        mgl_front_face(c.front);
        mgl_cull_face(c.cull_back);
        mgl_begin(MGL_QUADS);
        EXPECT_EQ(mgl_context.winding, c.winding) << c.front << "/" << c.cull_back;
    }
}

TEST_F(pipeline_death_test, kind_zero_stops_at_the_first_vertex) {
    mgl_begin(0);
    EXPECT_EXIT(mgl_vertex2(0, 0), testing::ExitedWithCode(3),
                "^invalid primitive: 0\nAbnormal program termination\n$");
}

TEST_F(pipeline_death_test, a_kind_above_four_stops_when_the_buffer_is_full) {
    mgl_begin(9);
    // Unknown kinds collect vertices until the fourth fills the buffer. These three run in the
    // test process itself, so an earlier stop would end the whole run; only the fourth goes into
    // the child process of EXPECT_EXIT.
    for (int i = 0; i < 3; ++i) mgl_vertex2(0, 0);
    EXPECT_EXIT(mgl_vertex2(0, 0), testing::ExitedWithCode(3), "^invalid primitive: 9\n");
}

TEST_F(pipeline_death_test, lines_are_not_implemented) {
    mgl_begin(MGL_LINES);
    // The first vertex is only stored; the second completes the pair and reaches the drawing step.
    mgl_vertex2(0, 0);
    EXPECT_EXIT(mgl_vertex2(1, 1), testing::ExitedWithCode(3),
                "^draw_line unimplemented\nAbnormal program termination\n$");
}

TEST_F(pipeline_death_test, light_indices_are_checked) {
    // Index 3 is accepted in the two-light test, so 4 and -1 are the nearest values outside the
    // range on either side. The line number is left open so that edits to the source don't break
    // the match.
    EXPECT_EXIT(mgl_light_intensity(4, 1.0f), testing::ExitedWithCode(3),
                "^Assertion failed: ltidx >= 0 && ltidx < MAX_LIGHTS, file mingl, line [0-9]+\n"
                "Abnormal program termination\n$");
    EXPECT_EXIT(mgl_light_position(-1, 0, 0, 1, 0), testing::ExitedWithCode(3),
                "Assertion failed: ltidx >= 0 && ltidx < MAX_LIGHTS, file mingl");
}

}  // namespace
