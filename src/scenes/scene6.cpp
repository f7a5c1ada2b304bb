// Scene 6: the two models through the painter, over a fan of thin additive
// triangles; the frame is only partly cleared, so older pictures trail.
#include <cstdlib>
#include <cstring>

#include "assets/model.h"
#include "common/convert.h"
#include "scenes/painter.h"
#include "scenes/scene_math.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

using scn::low8;
using scn::wrap16;

namespace {

constexpr float pi_f = 3.1415927f;

// Passes fill this by position, so reordering the fields would silently change the meaning of each
// brace list below; the order is that of painter_prepare's arguments.
struct pass_transform {
    float view_offset[3];
    float model_angles[3];
    float model_offset[3];
    float view_angles[3];
};

// Leaves painter_blend alone, so a caller that needs a particular mode sets it first.
void run_pass(const pass_transform& p) {
    painter_prepare(p.view_offset, p.model_angles, p.model_offset, p.view_angles);
    painter_draw();
}

// The formulas run in double and narrow once, here; a brace list would reject the implicit
// narrowing of a computed double.
float to_f(double v) { return static_cast<float>(v); }

// Every triangle of the current model, raised by `lift` in y, coloured by
// `colour_of(q)`. The painter drops what does not fit its list.
template <typename ColourOf>
void add_model(double lift, ColourOf colour_of) {
    const loaded_model* m = current_model;
    // With no model the painter's list stays as painter_clear() left it.
    if (!m || !m->vertices) return;
    for (int32_t q = 0; q < m->triangle_count; ++q) {
        float p[3][3];
        for (int k = 0; k < 3; ++k) {
            // Vertices are not shared through an index: triangle 2 owns entries 6, 7 and 8.
            const model_vertex& v = m->vertices[3 * q + k];
            p[k][0] = v.position[0];
            p[k][1] = to_f(v.position[1] + lift);
            p[k][2] = v.position[2];
        }
        painter_add(p[0], p[1], p[2], colour_of(q));
    }
}

void fan(int32_t t) {
    const float z0 = to_f(0.05 * t);
    painter_clear();
    for (int32_t f = 0; f < 10; ++f) {
        // Only this corner slides in x with time; all three move in z through z0. At t = 100, f =
        // 1 it is (-0.99, 2.1, 4.9). The float constants are widened before multiplying, which
        // keeps their float rounding.
        const float a[3] = {to_f(static_cast<double>(3.01f) * f - 0.04 * t), 2.1f,
                            to_f(z0 - static_cast<double>(0.1f) * f)};
        const float b[3] = {to_f(static_cast<double>(0.02f) * f), 4.2f, to_f(z0 - static_cast<double>(0.2f) * f)};
        const float c[3] = {to_f(static_cast<double>(0.03f) * f), 0.3f, to_f(z0 - static_cast<double>(0.3f) * f)};
        painter_add(a, b, c, 2 * f);
    }
    const pass_transform p = {{-4, 8, 0},
                              {0, 0, to_f(0.04 * scn::sin_at((t >> 4) % 256))},
                              {0, 0, 0},
                              {0, to_f(0.0001 * t), to_f(0.0001 * t)}};
    painter_blend = 1;
    run_pass(p);
}

// Five noise-dithered copies stacked in y, swaying with the sine table.
void phase_stack(int32_t t, int32_t b, int32_t l) {
    cycle_gradient_c();
    // Each copy has a list of its own, so copies are painted in loop order, highest i first. With
    // t = 1300, b is 2 and i runs from 8 down to 4.
    for (int32_t i = b + 6; i >= b + 2; --i) {
        painter_clear();
        // The colour wraps below zero: i = 8, q = 10 gives 64 - 55 = 9, while q = 50 gives 64 - 65
        // = -1, stored as 255.
        add_model(static_cast<double>(1.2f) * i,
                  [&](int32_t q) { return low8(wrap16(0x40 - ((30 * i - 30 + q) >> 2))); });
        // l is added after the remainder, so the index can leave 0..255: t = 901 gives -13 for i =
        // 0. sin_at() bounds the read.
        const int32_t s = scn::sin_at((10 * i) % 256 + l);
        const pass_transform p = {{to_f(static_cast<double>(0.02f) * s), to_f(static_cast<double>(0.08f) * l + 2), 0},
                                  {to_f(0.01 * (t - 1500) + static_cast<double>(0.5f) * i), 0.2f,
                                   to_f(static_cast<double>(0.0004f) * s + pi_f)},
                                  {-1.5f, 2, to_f(0.01 * (1000 - t) + 7)},
                                  {0, 0, 0.2f}};
        // fan() set this to 1 earlier in the same frame.
        painter_blend = 0;
        run_pass(p);
    }
}

// Three additive copies turning and coming closer.
void phase_approach(int32_t t) {
    cycle_gradient_b();
    set_palette(palette_b);
    for (int32_t i = 0; i < 3; ++i) {
        painter_clear();
        // Colours start at 192 and wrap at 256: i = 2, q = 10 gives 8 + 192 = 200, and q = 110
        // gives 260, kept as 4.
        add_model(static_cast<double>(1.2f) * i,
                  [&](int32_t q) { return (trunc_i32(0.6 * 2 * i + 0.6 * q) + 192) & 0xFF; });
        const pass_transform p = {{to_f(static_cast<double>(0.02f) * i), 2, 0},
                                  {to_f(0.01 * t + static_cast<double>(0.5f) * i), 0, pi_f},
                                  {0, 0, to_f(10 - 0.01 * t)},
                                  {0, 0, 0}};
        // No blend mode is set in this phase; it relies on fan() having run first.
        run_pass(p);
    }
}

// One copy turning away, then five tumbling copies.
void phase_tumble(int32_t t) {
    if (t < 2500) {
        cycle_gradient_c();
        set_palette(palette_c);
    }
    // Sixteen colours shift by one every 4 clock units. As 256 is a multiple of 16, the inner wrap
    // causes no jump. At t = 2400, q = 5 gets (88 + 5) % 16 = 13.
    const auto colour_of = [&](int32_t q) { return ((t >> 2) % 256 + q) % 16; };
    // This limit matches the model switch in scene6_frame(). The z offset reaches 10 at t = 3300,
    // where the five-copy formula below also starts.
    if (t <= 3300) {
        painter_clear();
        add_model(0, colour_of);
        const pass_transform p = {{0, 2, 0},
                                  {to_f(0.005 * (t - 1500) + static_cast<double>(pi_f) / 2), pi_f, 0},
                                  {0, 0, to_f(10 - 0.001 * (3300 - t))},
                                  {0, 0, 0}};
        painter_prepare(p.view_offset, p.model_angles, p.model_offset, p.view_angles);
        painter_blend = 1;
        painter_draw();
        return;
    }
    for (int32_t i = 0; i < 5; ++i) {
        painter_clear();
        add_model(0, colour_of);
        // Neighbouring copies are two table steps apart in x and one in z, and x sways at twice
        // the rate of z.
        const pass_transform p = {{to_f(0.004 * scn::sin_at(((4 * i + t) >> 1) % 256) + i), to_f(0.4 * i),
                                   to_f(0.002 * scn::cos_at(((4 * i + t) >> 2) % 256) + i)},
                                  {to_f(0.001 * (t - 1500) + static_cast<double>(pi_f) / 2), to_f(pi_f + 0.003 * t),
                                   to_f(static_cast<double>(0.01f) * i + 0.01 * t)},
                                  {0, 0, to_f(0.01 * (3300 - t) + 10)},
                                  {0, 0, 0}};
        painter_prepare(p.view_offset, p.model_angles, p.model_offset, p.view_angles);
        painter_blend = 1;
        painter_draw();
    }
}

}  // namespace

void scene6_frame() {
    // The end test reads the clock of the previous frame.
    if (scene_time > 3900) {
        // There is no return, so this frame is still drawn and presented after the hand-over is
        // set.
        scene = 7;
        scene_init = 1;
    }
    const int32_t t = scn::scene_clock(3);
    scene_time = t;
    const int32_t b = wrap16(((t - 1000) >> 8) * 2);
    const int32_t l = wrap16((t - 1000) >> 3);

    // Clears from the top by a length that follows the sine: a value of 100 clears 51200 bytes, or
    // 160 rows, and 0 clears none. The remainder keeps the length inside the frame, since 127 *
    // 512 exceeds 64000.
    std::memset(vga_buffer, 0, static_cast<size_t>((std::abs(scn::sin_at(t % 256)) * 512) % frame_bytes));
    if (t > 2800) fade_out(palette_c);
    if (t < 5) cycle_gradient_b();
    // Must precede the phases, because add_model() reads current_model.
    current_model = (t > 2200 && t <= 3300) ? &loaded_models[1] : &loaded_models[0];

    fan(t);
    // The bounds are strict: at exactly 900 or 2200 only the fan is drawn.
    if (t > 900 && t < 2200) phase_stack(t, b, l);
    else if (t >= 0 && t < 900) phase_approach(t);
    else if (t > 2200 && t < 4000) phase_tumble(t);
    present_frame();
}
