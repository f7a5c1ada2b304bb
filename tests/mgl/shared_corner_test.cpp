// The generators transform each shared corner once while no vertex observer
// is set; with an observer every vertex goes through mgl_vertex4. Both must
// leave the same pixels, depths and attributes.
#include <cstring>
#include <vector>

#include "mgl/mglgen.h"
#include "mgl_test_support.h"

namespace {

// The body is empty on purpose: having an observer set is enough to send each vertex through
// mgl_vertex4, and looking at the vertices is not needed.
void ignore_vertex(const mgl_vtx&, const mgl_vtx&) {}

// Holds copies, not pointers, because the second draw creates the same globals anew and would
// overwrite what the first one left.
struct drawn {
    std::vector<uint8_t> pixels;
    std::vector<uint16_t> depths;
    mgl_vtx last[4];
    float normal[3], texcoord[2];
};

struct corner_case {
    const char* name;
    uint16_t flags;
    bool sphere;
};
void PrintTo(const corner_case& c, std::ostream* os) { *os << c.name; }

class shared_corners : public renderer_test, public testing::WithParamInterface<corner_case> {
protected:
    // Both calls run the same setup, so the observer is the only thing that can make their results
    // differ. Anything added here must not depend on the observed argument.
    drawn draw(bool observed) {
        create(96, 64);
        mgl_clear_framebuffer(3);
        mgl_clear_zbuffer();
        // Static storage lets the texels outlive this call. They run 0, 5, 10 up to 155, so no two
        // texels are equal and a wrong texture coordinate can show in the pixels.
        static uint8_t texels[8 * 4];
        for (int i = 0; i < 32; ++i) texels[i] = static_cast<uint8_t>(i * 5);
        mgl_bind_texture(8, 4, texels);
        mgl_context.flags = GetParam().flags;
        mgl_shade_levels(40);
        mgl_color(7);
        mgl_intensity(0.25f);
        mgl_light_intensity(0, 0.8f);
        mgl_light_intensity(1, 0.5f);
        mgl_light_position(0, -0.5f, 0.5f, 1.0f, 0.0f);
        mgl_light_position(1, 2.0f, -1.0f, 1.0f, 1.0f);  // a point light: distance per vertex
        mgl_matrix_mode(MGL_PROJECTION);
        mgl_load_identity();
        mgl_perspective(45.0f, 1.5f, 0.01f, 100.0f);
        mgl_matrix_mode(MGL_MODELVIEW);
        mgl_load_identity();
        mgl_translate(0.1f, -0.2f, -4.0f);
        mgl_rotate(37.0f, 1.0f, 0.3f, 0.0f);
        // The observer goes in before the first shape and comes out after the last, so it covers
        // both shapes and does not stay set for later tests.
        mgl_set_vertex_observer(observed ? ignore_vertex : nullptr);
        // Corners behind the eye too: their clip w is degenerate or negative.
        if (GetParam().sphere) mglgen_sphere_part(1.3f, 7, 5, 0.8f, 1.0f);
        else mglgen_torus_part(1.2f, 0.45f, 9, 6, 1.0f, 0.1f, 0.95f);
        mgl_translate(0.0f, 0.0f, 3.6f);
        // This torus is drawn last in every case, so the vertex records copied below come from it
        // even when the case starts with a sphere.
        mglgen_torus(1.0f, 0.3f, 5, 4);
        mgl_set_vertex_observer(nullptr);
        drawn d;
        d.pixels.assign(mgl_framebuffer(), mgl_framebuffer() + 96 * 64);
        // Depths are kept in tiles: the high bits of the index choose the tile and the low bits
        // the entry. The loop flattens them into one vector that can be compared whole.
        for (int i = 0; i < 96 * 64; ++i)
            d.depths.push_back(mgl_render_target.ztiles[i >> ZTILE_SHIFT][i & (ZTILE_ENTRIES - 1)]);
        std::memcpy(d.last, mgl_context.vbuf, sizeof d.last);
        std::memcpy(d.normal, mgl_context.normal, sizeof d.normal);
        std::memcpy(d.texcoord, mgl_context.texcoord, sizeof d.texcoord);
        return d;
    }
};

TEST_P(shared_corners, draw_what_every_vertex_emitted_draws) {
    // The observed draw is the reference, and the shared one is measured against it.
    const drawn each = draw(true);
    const drawn shared = draw(false);
    int differing = 0, painted = 0;
    for (size_t i = 0; i < each.pixels.size(); ++i) {
        differing += each.pixels[i] != shared.pixels[i];
        painted += each.pixels[i] != 3;
    }
    // Two blank frames would also be equal, so this makes sure that something was drawn. A pixel
    // counts as painted when it no longer holds the clear value 3.
    EXPECT_GT(painted, 200);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(shared.depths, each.depths);
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different, and a
    // NaN matches only the same bits.
    EXPECT_EQ(std::memcmp(shared.last, each.last, sizeof each.last), 0) << "the last quad's records";
    EXPECT_EQ(std::memcmp(shared.normal, each.normal, sizeof each.normal), 0);
    EXPECT_EQ(std::memcmp(shared.texcoord, each.texcoord, sizeof each.texcoord), 0);
}

constexpr uint16_t all_on = MGL_CULL_FACE | MGL_DEPTH_TEST | MGL_SMOOTH | MGL_LIGHTING | MGL_TEXTURE;
INSTANTIATE_TEST_SUITE_P(flags, shared_corners,
                         testing::Values(corner_case{"smooth_lit_textured", all_on, false},
                                         corner_case{"flat_lit_textured", all_on & ~MGL_SMOOTH, false},
                                         corner_case{"flat_lit", MGL_DEPTH_TEST | MGL_LIGHTING, false},
                                         corner_case{"smooth_unlit", MGL_DEPTH_TEST | MGL_SMOOTH | MGL_TEXTURE, false},
                                         corner_case{"flat_lit_sphere", MGL_CULL_FACE | MGL_DEPTH_TEST | MGL_LIGHTING,
                                                     true},
                                         corner_case{"smooth_lit_sphere", all_on, true}),
                         [](const testing::TestParamInfo<corner_case>& i) { return std::string(i.param.name); });

// A row of corners transformed four at a time in lanes against each corner
// transformed alone, for rows that fill the lanes and rows that leave some
// spare, lit by a directional and a point light or unlit; the row holds a
// corner on the eye plane (clip w 0) and one behind the eye.
struct row_case {
    const char* name;
    // The count decides which special corners exist: index 2 with z = 0 needs at least three
    // corners, and index 5 with z = 1.5 at least six, so only the rows of seven, eight and nine
    // hold both.
    int16_t count;
    bool lit;
};
void PrintTo(const row_case& c, std::ostream* os) { *os << c.name; }

class corner_rows : public renderer_test, public testing::WithParamInterface<row_case> {};

TEST_P(corner_rows, transform_each_corner_as_mgl_corner_does) {
    create(96, 64);
    mgl_context.flags = GetParam().lit ? MGL_LIGHTING : 0;
    mgl_light_intensity(0, 0.8f);
    // Lights 0 and 2 are set and 1 is left alone, so the lit rows use light numbers with a gap
    // between them.
    mgl_light_intensity(2, 0.5f);
    mgl_light_position(0, -0.5f, 0.5f, 1.0f, 0.0f);
    mgl_light_position(2, 2.0f, -1.0f, 1.0f, 1.0f);
    mgl_matrix_mode(MGL_PROJECTION);
    mgl_load_identity();
    mgl_perspective(45.0f, 1.5f, 0.01f, 100.0f);
    mgl_matrix_mode(MGL_MODELVIEW);
    mgl_load_identity();
    mgl_rotate(23.0f, 0.2f, 1.0f, 0.1f);
    mgl_color(9);
    mgl_intensity(0.375f);
    const int16_t n = GetParam().count;
    // Both vectors start out value-initialised, so bytes that neither path writes are the same on
    // both sides of the memcmp.
    std::vector<mgl_vtx> alone(static_cast<size_t>(n)), lanes(static_cast<size_t>(n));
    for (int16_t i = 0; i < n; ++i) {
        const float normal[3] = {0.1f * i - 0.4f, 0.8f, 0.3f - 0.05f * i};
        // Corner 2 lies on the eye plane and corner 5 behind the eye.
        const float z = i == 2 ? 0.0f : i == 5 ? 1.5f : -2.0f - 0.37f * i;
        const float x = 0.3f * i - 1.1f, y = 0.7f - 0.21f * i, s = 0.125f * i, t = 1.0f - 0.0625f * i;
        mgl_corner(alone[i], normal, s, t, x, y, z, 1.0f);
        mgl_corner_record(lanes[i], normal, s, t, x, y, z, 1.0f);
    }
    // The whole row must be recorded before this call, which finishes all n corners at once,
    // whereas mgl_corner finished each of its own in the loop.
    mgl_corners_transform(lanes.data(), n);
    for (int16_t i = 0; i < n; ++i) EXPECT_EQ(std::memcmp(&lanes[i], &alone[i], sizeof(mgl_vtx)), 0) << "corner " << i;
}

INSTANTIATE_TEST_SUITE_P(rows, corner_rows,
                         testing::Values(row_case{"one_lit", 1, true}, row_case{"three_lit", 3, true},
                                         row_case{"four_lit", 4, true}, row_case{"seven_lit", 7, true},
                                         row_case{"eight_lit", 8, true}, row_case{"nine_unlit", 9, false}),
                         [](const testing::TestParamInfo<row_case>& i) { return std::string(i.param.name); });

}  // namespace
