#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mgl/mglgen.h"
#include "mgl_test_support.h"

namespace {

std::vector<mgl_vtx> emitted;
void record_emitted(const mgl_vtx& v, const mgl_vtx&) { emitted.push_back(v); }

class mglgen_test : public renderer_test {
protected:
    void SetUp() override {
        renderer_test::SetUp();
        emitted.clear();
        mgl_set_vertex_observer(record_emitted);
    }
};
using mglgen_death_test = mglgen_test;

void expect_vertex(const mgl_vtx& v, const float (&pos)[3], const float (&n)[3], float s, float t) {
    const float tol = 1e-6f;
    EXPECT_NEAR(v.x, pos[0], tol);
    EXPECT_NEAR(v.y, pos[1], tol);
    EXPECT_NEAR(v.z, pos[2], tol);
    EXPECT_NEAR(v.nx, n[0], tol);
    EXPECT_NEAR(v.ny, n[1], tol);
    EXPECT_NEAR(v.nz, n[2], tol);
    EXPECT_NEAR(v.s, s, tol);
    EXPECT_NEAR(v.t, t, tol);
}

TEST_F(mglgen_test, a_cube_is_six_quads_starting_with_the_front_face) {
    mglgen_cube(2);
    ASSERT_EQ(emitted.size(), 24u);
    EXPECT_EQ(mgl_context.prim, MGL_QUADS);
    for (const auto& v : emitted) {
        EXPECT_EQ(std::fabs(v.x), 1.0f);
        EXPECT_EQ(std::fabs(v.y), 1.0f);
        EXPECT_EQ(std::fabs(v.z), 1.0f);
    }
    const float st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const float front[4][3] = {{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}};
    for (int k = 0; k < 4; ++k) expect_vertex(emitted[k], front[k], {0, 0, 1}, st[k][0], st[k][1]);
    // Each face lies on the side its normal points to.
    for (size_t i = 0; i < emitted.size(); ++i) {
        const mgl_vtx& v = emitted[i];
        EXPECT_EQ(v.x * v.nx + v.y * v.ny + v.z * v.nz, 1.0f) << "vertex " << i;
    }
}

TEST_F(mglgen_test, a_sphere_starts_at_the_top_pole) {
    mglgen_sphere(2, 3, 3);
    ASSERT_EQ(emitted.size(), 36u);
    expect_vertex(emitted[0], {0, 2, 0}, {0, 1, 0}, 0, 0);
    // Second corner (u + du, v) is still the pole, third is a third of the way down.
    EXPECT_NEAR(emitted[1].s, 1.0f / 3, 1e-6);
    const float phi = static_cast<float>(M_PI / 3), theta = static_cast<float>(2 * M_PI / 3);
    expect_vertex(
        emitted[2], {2 * std::cos(theta) * std::sin(phi), 2 * std::cos(phi), 2 * std::sin(theta) * std::sin(phi)},
        {std::cos(theta) * std::sin(phi), std::cos(phi), std::sin(theta) * std::sin(phi)}, 1.0f / 3, 1.0f / 3);
    for (const auto& v : emitted) EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0f, 1e-5);
}

TEST_F(mglgen_test, the_coarse_torus_starts_on_top_of_the_tube) {
    mglgen_torus(1, 0.35f, 3, 3);
    ASSERT_EQ(emitted.size(), 36u);
    expect_vertex(emitted[0], {1, 0.35f, 0}, {0, 1, 0}, 0, 0);
    // The ring is a triangle: tube centres at 0, 120 and 240 degrees.
    for (size_t q = 0; q < 9; ++q) {
        const float p = emitted[q * 4].s;
        const int third = static_cast<int>(std::lround(p * 3));
        EXPECT_EQ(third, static_cast<int>(q / 3)) << q;
    }
    for (const auto& v : emitted) {
        // Every vertex lies on the tube: its distance from the ring is r.
        const float ring = std::sqrt(v.x * v.x + v.z * v.z) - 1.0f;
        EXPECT_NEAR(std::sqrt(ring * ring + v.y * v.y), 0.35f, 1e-5);
    }
}

TEST_F(mglgen_test, parameters_accumulate_by_float_addition) {
    mglgen_torus(1, 0.35f, 7, 3);
    // The last quad starts at u = du + du + ... (6 additions), not 6 x du.
    float u = 0, du = static_cast<float>(1.0 / 7);
    for (int i = 0; i < 6; ++i) u = u + du;
    EXPECT_EQ(emitted[6 * 12].s, u);
    EXPECT_EQ(emitted[6 * 12 + 1].s, u + du);
}

TEST_F(mglgen_test, a_torus_part_from_a_quarter_to_three_quarters_is_the_lower_half_of_the_tube) {
    // q = 0.25 is the outer equator, 0.5 the bottom, 0.75 the inner equator.
    mglgen_torus_part(1, 0.35f, 4, 3, 1, 0.25f, 0.75f);
    ASSERT_EQ(emitted.size(), 48u);
    for (const auto& v : emitted) {
        EXPECT_GE(v.t, 0.25f - 1e-6f);
        EXPECT_LE(v.t, 0.75f + 1e-6f);
        EXPECT_LE(v.y, 1e-6f) << "above the ring plane";
    }
    EXPECT_NEAR(emitted[0].y, 0.0f, 1e-6);
    EXPECT_NEAR(emitted[0].x, 1.35f, 1e-6);                // outer equator
    EXPECT_NEAR(emitted[3].x, 1.0f + 0.35f * 0.5f, 1e-6);  // q = 0.25 + 1/6: 30 degrees below it
}

TEST_F(mglgen_test, generated_quads_face_outward_and_survive_back_face_culling) {
    // Lit from the viewer: a face turned toward it shows about colour 10 + 20, one
    // turned away shows 10. With back faces culled the near side is seen;
    // culling front faces instead shows the far side through the hole.
    create(64, 64);
    mgl_matrix_mode(MGL_PROJECTION);
    mgl_ortho(-2, 2, -2, 2, -4, 4);
    mgl_matrix_mode(MGL_MODELVIEW);
    mgl_enable(MGL_CULL_FACE | MGL_LIGHTING | MGL_SMOOTH);
    mgl_light_intensity(0, 1.0f);
    mgl_shade_levels(20);
    mgl_color(10);
    struct {
        const char* what;
        void (*draw)();
        int x, y;
    } table[] = {
        {"cube", [] { mglgen_cube(2); }, 32, 32},
        {"sphere", [] { mglgen_sphere(1.5f, 12, 8); }, 32, 32},
        {"torus seen from above",
         [] {
             mgl_rotate(90, 1, 0, 0);
             mglgen_torus(1, 0.35f, 12, 8);
         },
         48, 32},
    };
    for (const auto& c : table) {
        for (int16_t cull_back : {1, 0}) {
            mgl_load_identity();
            mgl_cull_face(cull_back);
            mgl_clear_framebuffer(0);
            c.draw();
            // Coarse facets turn the near side a little away from the light.
            if (cull_back) EXPECT_GE(pixel(c.x, c.y), 26) << c.what;
            else EXPECT_EQ(pixel(c.x, c.y), 10) << c.what << ", front faces culled";
        }
    }
}

TEST_F(mglgen_death_test, subdivisions_below_three_are_refused) {
    EXPECT_EXIT(mglgen_torus(1, 0.35f, 2, 3), testing::ExitedWithCode(3),
                "^Assertion failed: usub > 2, file mglgen, line [0-9]+\nAbnormal program termination\n$");
    EXPECT_EXIT(mglgen_sphere(1, 3, 2), testing::ExitedWithCode(3), "^Assertion failed: vsub > 2, file mglgen");
}

}  // namespace
