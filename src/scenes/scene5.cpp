// Scene 5: dots along a spiral with a jumping radius, accumulating in the
// frame under the rotating palette; later passes in colour 0 erase along it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/convert.h"
#include "scenes/scene_math.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

using scn::low8;

namespace {

// A dot's radius swings with the cosine of a whole number: the scene's are
// below 1800 (more than one visit's worth), kept once in a table of the same
// values; any other is computed as it comes.
constexpr int32_t swing_count = 2048;
float swing_table[swing_count];
bool swing_ready = false;

float swing_of(int32_t i) { return static_cast<float>(std::cos(static_cast<double>(i)) * 0.7); }

float swing(int32_t i) {
    if (!swing_ready) {
        for (int32_t k = 0; k < swing_count; ++k) swing_table[k] = swing_of(k);
        swing_ready = true;
    }
    return i >= 0 && i < swing_count ? swing_table[i] : swing_of(i);
}

}  // namespace

void scene5_entry() {
    std::memset(vga_buffer, 0, frame_bytes);
    std::memset(fb, 0, frame_bytes);
    cycle_gradient_b();
}

void scene5_frame() {
    const int32_t t = scn::scene_clock(3);
    scene_time = t;
    const int32_t base = t > 1000 ? 1000 : 0;
    int32_t n = scn::wrap16(std::min<int32_t>(t >> 2, 400));
    if (base == 1000) n = 2000;

    rotate_palette(palette_b);
    if (t > 1500 && t < 1600) fade_out_inner(palette_b);
    if (t > 1600 && t < 1605) {
        // The hand-over frame draws and presents nothing. A frame loop too
        // slow to land in this window carries on to the second exit below.
        scene = 8;
        scene_init = 1;
        return;
    }
    if (t > 2500 && t < 2600) fade_out_inner(palette_b);
    if (t > 2600) {
        scene = 6;
        scene_init = 1;
    }

    const bool erasing = (t > 1000 && t < 1600) || (t > 2200 && t < 2800);
    // The later swell is the same for every dot of a frame.
    const double m = t - base - 550;
    const double swell = t > 550 ? std::sin(m * 0.000004 * m) : 0.0;
    for (int32_t k = 0; k < n; k += 4) {
        const int32_t u = t - base + k;
        float amp = swing(u >> 1);
        if (t > 550) amp = static_cast<float>(swell + amp);
        const int32_t x = trunc_i16(scn::cos_at(u % 255) * static_cast<double>(amp));
        const int32_t y = trunc_i16(scn::sin_at(u % 255) * static_cast<double>(amp));
        const uint8_t colour = erasing ? 0 : low8(0xF4 - low8(2 * std::abs(x - y)));
        vga_buffer[scn::wrap_offset(32160 + 320 * y + x)] = colour;
    }
    present_frame();
}
