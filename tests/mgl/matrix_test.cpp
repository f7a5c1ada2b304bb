/*
 * Checks the renderer's matrix stacks and transform builders, partly by reading elements and
 * partly by sending points through the current matrix. Every test starts from a fresh renderer in
 * projection mode with identity matrices, so tests of the other stack switch mode first. Misuse of
 * the stacks ends the process with code 3, which the death tests observe in a child process.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mgl_test_support.h"

namespace {

using matrix_test = renderer_test;
using matrix_death_test = renderer_test;

// The array references let callers pass braced lists. A tolerance of 0 demands exact equality.
void expect_maps(const float* m, const float (&in)[4], const float (&want)[4], float tol) {
    float out[4];
    mgl_transform4(out, m, in[0], in[1], in[2], in[3]);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], want[i], tol) << "component " << i;
}

TEST_F(matrix_test, init_leaves_the_designed_state) {
    create(320, 200);
    const mgl_state& st = mgl_context;
    EXPECT_EQ(st.matrix_mode, MGL_PROJECTION);
    EXPECT_EQ(st.viewport[0], 0);
    EXPECT_EQ(st.viewport[1], 0);
    EXPECT_EQ(st.viewport[2], 320);
    EXPECT_EQ(st.viewport[3], 200);
    EXPECT_EQ(st.shade_levels, 256);
    EXPECT_EQ(st.flags, 0);
    EXPECT_EQ(st.cull_back, 1);
    EXPECT_EQ(st.front_face, 0);
    EXPECT_EQ(st.intensity, 1.0f);
    for (int k = 0; k < MAX_LIGHTS; ++k) {
        EXPECT_EQ(st.light_intensity[k], 0.0f);
        EXPECT_EQ(st.light_pos[k][2], 1.0f);
        EXPECT_EQ(st.light_pos[k][3], 0.0f);
    }
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(st.stack_depth[s], 0);
        // Indices 0, 5, 10 and 15 are the diagonal, so this expects an identity matrix at the
        // bottom of both stacks.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(st.stacks[s][0][i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(mgl_render_target.ztiles, nullptr);
}

TEST_F(matrix_test, rotation_about_z_turns_x_into_y) {
    mgl_matrix_mode(MGL_MODELVIEW);
    mgl_rotate(90, 0, 0, 1);
    expect_maps(mgl_current_matrix(), {1, 0, 0, 1}, {0, 1, 0, 1}, 1e-6f);
}

TEST_F(matrix_test, a_long_axis_is_not_normalised) {
    mgl_matrix_mode(MGL_MODELVIEW);
    // The axis length enters squared; a normalised axis would leave element 10 at 1.
    mgl_rotate(90, 0, 0, 2);
    // (1 - 4) x cos 90 + 4
    EXPECT_NEAR(mgl_current_matrix()[10], 4.0f, 1e-6f);
}

TEST_F(matrix_test, perspective_of_the_show_has_the_expected_elements) {
    mgl_load_identity();
    mgl_perspective(45, 1.6f, 0.01f, 100);
    const float* m = mgl_current_matrix();
    // Element 5 is 1 / tan(22.5 degrees) = 2.4142, and element 0 is that divided by the aspect
    // ratio 1.6.
    EXPECT_NEAR(m[0], 1.5089f, 1e-4f);
    EXPECT_NEAR(m[5], 2.4142f, 1e-4f);
    EXPECT_NEAR(m[10], -1.0002f, 1e-4f);
    EXPECT_EQ(m[11], -1.0f);
    EXPECT_NEAR(m[14], -0.020002f, 1e-6f);
    // Element 15 stays 1: a point 4 in front of the eye divides by 5.
    EXPECT_EQ(m[15], 1.0f);
    float c[4];
    mgl_transform4(c, m, 0, 0, -4, 1);
    EXPECT_FLOAT_EQ(c[3], 5.0f);
}

TEST_F(matrix_test, ortho_maps_its_box_to_the_unit_cube) {
    mgl_load_identity();
    // Bottom is 24 and top is 0, so y grows downward as in the framebuffer: y = 0 maps to 1 and y
    // = 24 to -1.
    mgl_ortho(0, 32, 24, 0, -1, 1);
    expect_maps(mgl_current_matrix(), {0, 0, 0, 1}, {-1, 1, 0, 1}, 1e-6f);
    expect_maps(mgl_current_matrix(), {32, 24, 0.5f, 1}, {1, -1, -0.5f, 1}, 1e-6f);
}

TEST_F(matrix_test, transforms_post_multiply) {
    mgl_matrix_mode(MGL_MODELVIEW);
    mgl_rotate(90, 0, 0, 1);
    mgl_translate(1, 0, 0);  // along the rotated x axis, which is y
    expect_maps(mgl_current_matrix(), {0, 0, 0, 1}, {0, 1, 0, 1}, 1e-6f);
    mgl_scale(2, 3, 4);
    // The point is scaled to (2, 3, 4), moved to (3, 3, 4) and then turned to (-3, 3, 4).
    expect_maps(mgl_current_matrix(), {1, 1, 1, 1}, {-3, 3, 4, 1}, 1e-5f);
}

TEST_F(matrix_test, push_copies_and_pop_restores) {
    mgl_matrix_mode(MGL_MODELVIEW);
    mgl_translate(1, 2, 3);
    float before[16];
    // The values are copied because the calls below change the current matrix.
    std::copy_n(mgl_current_matrix(), 16, before);
    mgl_push_matrix();
    EXPECT_EQ(mgl_context.matrix_mode, MGL_MODELVIEW);
    EXPECT_EQ(mgl_context.stack_depth[MGL_MODELVIEW], 1);
    EXPECT_EQ(mgl_context.stack_depth[MGL_PROJECTION], 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(mgl_current_matrix()[i], before[i]);
    mgl_rotate(30, 1, 0, 0);
    mgl_pop_matrix();
    // Exact equality holds because the pop returns to the saved entry instead of undoing the
    // rotation, which would leave rounding errors.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(mgl_current_matrix()[i], before[i]);
}

TEST_F(matrix_test, load_and_mult_use_column_major_order) {
    mgl_matrix_mode(MGL_MODELVIEW);
    // Elements 12 to 14 hold the translation, so multiplying the matrix by itself doubles it to
    // (10, 12, 14), exact in float.
    float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    mgl_load_matrix(t);
    mgl_mult_matrix(t);
    expect_maps(mgl_current_matrix(), {0, 0, 0, 1}, {10, 12, 14, 1}, 0);
}

TEST_F(matrix_death_test, the_eighth_push_overflows) {
    // Seven pushes succeed on top of the base entry, so a stack holds eight matrices.
    for (int i = 0; i < 7; ++i) mgl_push_matrix();
    EXPECT_EQ(mgl_context.stack_depth[MGL_PROJECTION], 7);
    EXPECT_EXIT(mgl_push_matrix(), testing::ExitedWithCode(3),
                "^mgl_push_matrix: stack overflow\nAbnormal program termination\n$");
}

TEST_F(matrix_death_test, a_pop_at_depth_zero_underflows) {
    EXPECT_EXIT(mgl_pop_matrix(), testing::ExitedWithCode(3),
                "^mgl_pop_matrix: stack underflow\nAbnormal program termination\n$");
}

TEST_F(matrix_death_test, a_matrix_mode_beyond_the_two_stacks_is_refused) {
    // The mode doubles as the index of one of two stacks, so 2 is the first invalid value.
    EXPECT_EXIT(mgl_matrix_mode(2), testing::ExitedWithCode(3), "Assertion failed: .*file mingl");
}

}  // namespace
