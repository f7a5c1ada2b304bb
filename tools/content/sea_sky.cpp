// Scene 4: a sunset sea whose lower rows scroll and wave, and the evening
// sky that slides in after it, darkened by a drifting mask. Both pictures
// live in the skym palette; the sky keeps to brightness ramps so that the
// small mask values subtracted from it only ever darken it.

#include "content.h"
#include "fixed_math.h"

namespace {

constexpr int width = 320;
constexpr int height = 200;

// Palette layout.
constexpr int dusk_first = 1;  // 1..40 still sky over the sea, top to horizon
constexpr int dusk_count = 40;
constexpr int sun_first = 48;    // 48..55 sun disc, centre to rim
constexpr int island = 56;       // 56..59 island silhouettes
constexpr int water_first = 64;  // 64..79 water by depth, horizon first
constexpr int water_count = 16;
constexpr int crest_first = 80;   // 80..87 lit wave crests, brightest first
constexpr int trough_first = 88;  // 88..94 troughs

constexpr rgb6 ramp_hues[sky_ramp_count] = {
    {4, 6, 22},   {8, 10, 30},  {14, 14, 38}, {22, 16, 42}, {32, 18, 42},
    {44, 22, 40}, {54, 28, 36}, {60, 36, 28}, {63, 46, 24}, {63, 60, 46},
};

uint8_t sky_colour(int ramp, int level) {
    return static_cast<uint8_t>(sky_ramp_first + ramp * sky_ramp_levels + level);
}

int dusk_index(int row) { return dusk_first + row * (dusk_count - 1) / (sea_still_rows - 1); }

// A dither between two ramps laid out as horizontal dashes, which keeps the
// picture run-length friendly: the dash boundaries and thresholds come from
// a hash of the row and the dash number.
bool dash_choice(uint32_t seed, int x, int y, int fraction256, int period) {
    // dashes of 8..23 pixels, laid out from x = 0 so they repeat at `period`
    int pos = 0, dash = 0;
    int xx = period > 0 ? ((x % period) + period) % period : x;
    for (;;) {
        int len = 8 + static_cast<int>(hash3(seed, static_cast<uint32_t>(y), static_cast<uint32_t>(dash)) % 16);
        if (period > 0 && pos + len > period) len = period - pos;
        if (xx < pos + len) break;
        pos += len;
        ++dash;
    }
    int threshold = static_cast<int>(hash3(seed ^ 0x55u, static_cast<uint32_t>(y), static_cast<uint32_t>(dash)) % 256);
    return threshold < fraction256;
}

}  // namespace

palette6 sky_palette() {
    palette6 p;
    p.set(0, 0, 0, 0);
    // the evening over the sea: high blue, violet, then the sunset's glow
    p.ramp(dusk_first, dusk_first + 14, make_rgb6(6, 6, 24), make_rgb6(18, 10, 32));
    p.ramp(dusk_first + 14, dusk_first + 30, make_rgb6(18, 10, 32), make_rgb6(50, 22, 24));
    p.ramp(dusk_first + 30, dusk_first + 39, make_rgb6(50, 22, 24), make_rgb6(62, 42, 18));
    p.ramp(41, 47, make_rgb6(62, 42, 18), make_rgb6(62, 42, 18));
    p.ramp(sun_first, sun_first + 7, make_rgb6(63, 62, 46), make_rgb6(63, 44, 14));
    p.ramp(island, island + 3, make_rgb6(12, 6, 18), make_rgb6(6, 3, 12));
    p.ramp(60, 63, make_rgb6(6, 3, 12), make_rgb6(6, 3, 12));
    p.ramp(water_first, water_first + 5, make_rgb6(40, 22, 28), make_rgb6(18, 12, 28));
    p.ramp(water_first + 5, water_first + 15, make_rgb6(18, 12, 28), make_rgb6(3, 5, 16));
    p.ramp(crest_first, crest_first + 7, make_rgb6(62, 44, 24), make_rgb6(16, 18, 34));
    p.ramp(trough_first, trough_first + 6, make_rgb6(24, 12, 22), make_rgb6(1, 2, 10));
    // ten brightness ramps, each from black up to its hue at level 15
    for (int r = 0; r < sky_ramp_count; ++r) {
        for (int level = 0; level < sky_ramp_levels; ++level) {
            const rgb6& h = ramp_hues[r];
            p.set(sky_colour(r, level), mix(0, h.r, level + 1, 16), mix(0, h.g, level + 1, 16),
                  mix(0, h.b, level + 1, 16));
        }
    }
    p.set(255, 0, 0, 0);  // never drawn: the fade-out leaves entry 255 alone
    return p;
}

canvas sea_picture(int x_origin) {
    canvas c(width, height, 0, width);
    // Still sky, one colour per row; the sun sits on the horizon and thin
    // clouds cross it, but row 16 stays plain: the scene copies it as the
    // band that marks the top of the sinking water and as the sky above it.
    for (int y = 0; y < sea_still_rows; ++y)
        c.hline(x_origin, x_origin + width, y, static_cast<uint8_t>(dusk_index(y)));
    const int streaks[][4] = {{40, 30, 120, 3}, {150, 38, 90, 2}, {230, 27, 70, 2}, {20, 48, 80, 2}, {200, 52, 110, 3}};
    for (const auto& s : streaks) {
        for (int k = 0; k < s[3]; ++k) {
            int inset = k * 12;
            c.hline(x_origin + s[0] + inset, x_origin + s[0] + s[2] - inset, s[1] + k,
                    static_cast<uint8_t>(dusk_index(s[1] + k) + 5));
        }
    }
    constexpr int sun_x = 160, sun_y = 70, sun_r = 17;
    for (int dy = -sun_r; dy < 0; ++dy) {
        for (int dx = -sun_r; dx <= sun_r; ++dx) {
            int d2 = dx * dx + dy * dy;
            if (d2 <= sun_r * sun_r)
                c.put(x_origin + sun_x + dx, sun_y + dy, static_cast<uint8_t>(sun_first + d2 * 7 / (sun_r * sun_r)));
        }
    }
    // islands on the horizon
    const int islands[][3] = {{18, 40, 5}, {82, 26, 3}, {236, 52, 6}, {296, 20, 2}};
    for (const auto& is : islands) {
        for (int k = 0; k < is[2]; ++k) {
            int inset = k * is[1] / (2 * is[2]) + (k * k) / 2;
            c.hline(x_origin + is[0] + inset, x_origin + is[0] + is[1] - inset, sea_still_rows - 1 - k,
                    static_cast<uint8_t>(island + (k > 2 ? 1 : 0)));
        }
    }
    // Water: depth shading by row, with crests and troughs as horizontal
    // dashes that grow longer toward the viewer. All of it wraps at 320.
    for (int y = sea_still_rows; y < height; ++y) {
        int depth = (y - sea_still_rows) * (water_count - 1) / (height - 1 - sea_still_rows);
        c.hline(x_origin, x_origin + width, y, static_cast<uint8_t>(water_first + depth));
    }
    art_rng rng(41);
    for (int y = sea_still_rows; y < height; ++y) {
        int near = (y - sea_still_rows) * 256 / (height - sea_still_rows);  // 0 far .. 255 near
        int count = 3 + near / 40;
        for (int n = 0; n < count; ++n) {
            int x = rng.below(width);
            int len = 4 + rng.below(6 + near / 6);
            bool crest = rng.below(3) != 0;
            int shade = crest ? crest_first + near * 7 / 256 : trough_first + near * 6 / 256;
            c.hline(x_origin + x, x_origin + x + len, y, static_cast<uint8_t>(shade));
            if (crest && near > 96 && len > 12) {  // a darker lee under the crest
                c.hline(x_origin + x + 2, x_origin + x + len - 2, y + 1,
                        static_cast<uint8_t>(trough_first + near * 6 / 256));
            }
        }
    }
    return c;
}

canvas sky_picture() {
    canvas c(width, height, 0);
    // Gradient from navy at the top down to the glow at the bottom, each
    // pixel at the top level of its ramp, dithered between neighbouring
    // ramps in horizontal dashes.
    for (int y = 0; y < height; ++y) {
        int p = y * (sky_ramp_count - 2) * 256 / (height - 1);  // ramps 0..8
        int ramp = p >> 8;
        // solid in the middle of each band, dithered across its edges
        int frac = ((p & 255) - 64) * 2;
        frac = frac < 0 ? 0 : frac > 255 ? 255 : frac;
        for (int x = 0; x < width; ++x) {
            int r = ramp + (ramp < sky_ramp_count - 2 && dash_choice(61, x, y, frac, width) ? 1 : 0);
            c.put(x, y, sky_colour(r, 15));
        }
    }
    // stars, high up only
    art_rng rng(67);
    for (int n = 0; n < 90; ++n) {
        int x = rng.below(width), y = rng.below(70);
        y = y * y / 70;
        c.put(x, y, sky_colour(9, rng.below(2) == 0 ? 15 : 12));
    }
    // a crescent moon
    constexpr int mx = 250, my = 36, mr = 11;
    for (int dy = -mr; dy <= mr; ++dy) {
        for (int dx = -mr; dx <= mr; ++dx) {
            bool in_disc = dx * dx + dy * dy <= mr * mr;
            bool in_bite = (dx - 5) * (dx - 5) + (dy + 2) * (dy + 2) <= (mr - 1) * (mr - 1);
            if (in_disc && !in_bite) c.put(mx + dx, my + dy, sky_colour(9, 15));
        }
    }
    // Long clouds against the glow: violet bodies with gold undersides.
    const int clouds[][4] = {
        {30, 118, 110, 9}, {170, 132, 130, 11}, {60, 158, 160, 10}, {230, 170, 100, 8}, {110, 96, 70, 6}};
    for (const auto& cl : clouds) {
        int cx = cl[0], cy = cl[1], half = cl[2] / 2, thick = cl[3];
        for (int dy = -thick; dy <= thick / 2; ++dy) {
            // lens shape: the row's half-width shrinks toward top and bottom
            int rows_from_core = dy < 0 ? -dy : 2 * dy;
            int hw = half - half * rows_from_core * rows_from_core / (thick * thick + 1);
            if (hw <= 0) continue;
            int wobble = static_cast<int>(hash3(static_cast<uint32_t>(cx), static_cast<uint32_t>(dy + 64), 3) % 9) - 4;
            uint8_t colour = dy >= thick / 2 - 1 ? sky_colour(8, 15)
                             : dy >= 0           ? sky_colour(5, 13)
                                                 : sky_colour(4, dy < -thick / 2 ? 12 : 13);
            c.hline(cx - hw + wobble, cx + hw + wobble, cy + dy, colour);
        }
    }
    return c;
}

canvas sky_mask(int x_origin) {
    // Soft drifting shadows: smooth noise, periodic across the 320 columns,
    // quantised to 0..6. The scene subtracts it from the sky.
    canvas c(width, height, 0, width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int big = periodic_noise_2d(71, 5, x * 5 * 256 / width, y * 256 / 40);
            int small = periodic_noise_2d(73, 16, x * 16 * 256 / width, y * 256 / 13);
            int v = (big * 3 + small) / 4;  // 0..65535
            int level = (v - 16000) * (sky_mask_max + 1) / 40000;
            level = level < 0 ? 0 : level > sky_mask_max ? sky_mask_max : level;
            c.put(x_origin + x, y, static_cast<uint8_t>(level));
        }
    }
    return c;
}
