/*
 * Runs scene 6 at chosen times with small generated models and checks the model choice, the
 * partial clear, the palettes and the hand-over. The fixture points loaded_models at its own two
 * models, and tests swap or empty these entries to see what a model adds to the picture. The
 * scene's random numbers and scene_time carry over between frames, so frame_with resets both
 * before it compares frames. Other tests depend on the order of their frame calls.
 */
#include <algorithm>
#include <cmath>

#include "scene_fixture.h"

namespace {

// A small model: a fan of `n` triangles around the origin, about 2 units
// across, in the model records' layout (3 records per triangle).
struct test_model {
    std::vector<model_vertex> vertices;
    explicit test_model(int n) {
        for (int q = 0; q < n; ++q) {
            const float a0 = 6.2831853f * q / n, a1 = 6.2831853f * (q + 1) / n;
            vertices.push_back({{0, 0, 0.3f}, {0, 0, 1}, {1, 1, 1}});
            vertices.push_back({{std::cos(a0), std::sin(a0), 0}, {0, 0, 1}, {1, 1, 1}});
            vertices.push_back({{std::cos(a1), std::sin(a1), 0}, {0, 0, 1}, {1, 1, 1}});
        }
    }
    // The entry holds a pointer into the vector and a count of triangles, not vertices. The model
    // must outlive the frames that draw it, and its vertices must not grow meanwhile.
    loaded_model entry() { return {vertices.data(), static_cast<int32_t>(vertices.size() / 3)}; }
};

class scene6 : public scene_stage {
protected:
    test_model model0{12}, model1{8};
    void SetUp() override {
        scene_stage::SetUp();
        scene = 6;
        loaded_models[0] = model0.entry();
        loaded_models[1] = model1.entry();
    }
    static void frame(int32_t t) { frame_at(scene6_frame, 3, t); }
    // Clears the frame and fixes the seed and the previous time, so that two calls for one t
    // differ only by the models. Without the same seed the noise alone would make the frames
    // differ.
    std::vector<uint8_t> frame_with(int32_t t, bool with_models) {
        loaded_models[0] = with_models ? model0.entry() : loaded_model{};
        loaded_models[1] = with_models ? model1.entry() : loaded_model{};
        std::memset(vga_buffer, 0, frame_bytes);
        ge_srand(7);
        scene_time = t - 1;
        frame(t);
        return {vga_buffer, vga_buffer + frame_bytes};
    }
};

// The frame tests scene_time before storing its own t, so the hand-over comes one frame after the
// time has passed the end.
TEST_F(scene6, end_test_uses_the_previous_frames_time) {
    scene_time = 701;  // what scene 8 left
    frame(0);
    EXPECT_EQ(scene_init, 0);
    frame(3901);
    EXPECT_EQ(scene_init, 0) << "this frame tested the previous value, 0";
    EXPECT_EQ(scene_time, 3901);
    frame(3902);
    EXPECT_EQ(scene, 7);
    EXPECT_EQ(scene_init, 1);
}

TEST_F(scene6, only_the_fan_at_the_phase_boundaries) {
    for (int32_t t : {900, 2200}) EXPECT_EQ(frame_with(t, true), frame_with(t, false)) << t;
    for (int32_t t : {500, 1500, 2500, 3500}) EXPECT_NE(frame_with(t, true), frame_with(t, false)) << t;
}

// The cases sit on both sides of each switch: model 1 serves t 2201 to 3300, model 0 the times
// before and after.
TEST_F(scene6, model_choice_by_time) {
    struct model_case {
        int32_t t;
        int entry;
    } cases[] = {{0, 0}, {950, 0}, {2200, 0}, {2201, 1}, {3300, 1}, {3301, 0}};
    for (const auto& c : cases) {
        frame(c.t);
        EXPECT_EQ(current_model, &loaded_models[c.entry]) << c.t;
    }
}

TEST_F(scene6, partial_clear_follows_the_sine) {
    // sin_table[32] = 89: 89 * 512 = 45568 bytes; sin_table[64] = 126: 64512
    // wraps to 512 bytes.
    struct clear_case {
        int32_t t;
        int cleared;
    } cases[] = {{32, 89 * 512}, {64, 512}};
    // With no models, no triangles can cover the bytes checked below.
    loaded_models[0] = {};
    loaded_models[1] = {};
    for (const auto& c : cases) {
        // Refilled for each case, or the zeros of the first clear would hide how far the second
        // one reaches.
        std::memset(vga_buffer, 0xEE, frame_bytes);
        frame(c.t);
        EXPECT_TRUE(std::all_of(vga_buffer, vga_buffer + c.cleared, [](uint8_t v) { return v == 0; })) << c.t;
        EXPECT_EQ(vga_buffer[c.cleared], 0xEE) << c.t;
        EXPECT_EQ(vga_buffer[frame_bytes - 1], 0xEE) << c.t;
    }
}

TEST_F(scene6, palettes_by_phase) {
    frame(2);  // t < 5: palette_b rebuilt twice, uploaded
    EXPECT_EQ(gradient_phase_b, 2);
    // The DAC keeps six bits of each value, hence the mask in the comparison.
    EXPECT_TRUE(
        std::equal(vga.dac, vga.dac + palette_bytes, palette_b, [](uint8_t d, uint8_t p) { return d == (p & 63); }));
    frame(10);
    EXPECT_EQ(gradient_phase_b, 3);
    frame(1000);  // stack phase: palette_c rebuilt, not uploaded
    EXPECT_EQ(gradient_phase_c, 1);
    EXPECT_TRUE(
        std::equal(vga.dac, vga.dac + palette_bytes, palette_b, [](uint8_t d, uint8_t p) { return d == (p & 63); }));
    frame(2300);
    EXPECT_EQ(gradient_phase_c, 2);
    EXPECT_TRUE(
        std::equal(vga.dac, vga.dac + palette_bytes, palette_c, [](uint8_t d, uint8_t p) { return d == (p & 63); }));
    frame(2600);
    EXPECT_EQ(gradient_phase_c, 2) << "kept from 2500";
    // A rebuild would overwrite these 9s, so the 8 shows a single fade step on the kept palette.
    std::memset(palette_c, 9, palette_bytes);
    frame(2801);
    EXPECT_EQ(palette_c[0], 8) << "fade_out takes every entry";
}

TEST_F(scene6, stack_phase_is_noise_dithered_and_paints_the_model) {
    const auto with = frame_with(1500, true);
    EXPECT_EQ(painter_blend, 0);
    const auto without = frame_with(1500, false);
    int differing = 0;
    for (int i = 0; i < frame_bytes; ++i) differing += with[static_cast<size_t>(i)] != without[static_cast<size_t>(i)];
    EXPECT_GT(differing, 50);
}

// 400 triangles give 1200 vertices, more than the painter's list takes, so the count must stop at
// its maximum. Both times use model 0 but fall in different phases, so each phase's drawing is
// held to the limit.
TEST_F(scene6, model_larger_than_the_list_still_draws) {
    test_model big(400);
    loaded_models[0] = big.entry();
    frame(1500);
    EXPECT_EQ(painter_vertex_count, painter_max_vertices);
    frame(500);
    EXPECT_EQ(painter_vertex_count, painter_max_vertices);
}

}  // namespace
