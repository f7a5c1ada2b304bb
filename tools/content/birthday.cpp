// Scene 8's birthday sky: a pastel sky with a rainbow (sk1), bunting,
// streamers, balloons and confetti laid over it (sk2), and six sprites for
// the flying pieces (sk3): a banner, two balloons, a present, a cake and a
// party hat, each inside the source rectangle the scene cuts it from.

#include <string_view>

#include "content.h"
#include "fixed_math.h"
#include "font.h"

namespace {

constexpr int width = 300;
constexpr int height = 200;

// Palette layout.
constexpr int sky_first = 1;  // 1..40 sky, top to bottom
constexpr int sky_count = 40;
constexpr int cloud_first = 41;    // 41..44 cloud, lit to shaded
constexpr int rainbow_first = 48;  // 48..53 red to violet
constexpr int hill_first = 56;     // 56..63 hills, light to dark
constexpr int balloon_first = 64;  // six colours x (base, shade, highlight)
constexpr int string_grey = 82;    // 82..83
constexpr int cake_sponge = 102;
constexpr int cake_cream = 103;
constexpr int cake_icing = 104;
constexpr int cake_icing_dark = 105;
constexpr int plate_light = 106;
constexpr int plate_dark = 107;
constexpr int flame_core = 108;
constexpr int flame_outer = 109;
constexpr int box_base = 110;
constexpr int box_shade = 111;
constexpr int ribbon = 112;
constexpr int ribbon_shade = 113;
constexpr int cloth = 118;
constexpr int cloth_shade = 119;
constexpr int banner_text = 120;
constexpr int rope = 121;
constexpr int outline = 126;

enum balloon_colour { red, blue, yellow, green, pink, purple };

uint8_t balloon(int colour, int part) { return static_cast<uint8_t>(balloon_first + colour * 3 + part); }

// A balloon: the body, a shaded rim on the lower right, a glint, the knot
// and a wavy string down to `string_end`.
void draw_balloon(canvas& c, int cx, int cy, int rx, int ry, int colour, int string_end) {
    c.fill_ellipse(cx, cy, rx, ry, balloon(colour, 1));
    c.fill_ellipse(cx - 1, cy - 1, rx - 2, ry - 2, balloon(colour, 0));
    c.fill_ellipse(cx - rx / 3, cy - ry / 2, rx / 5 + 1, ry / 5 + 1, balloon(colour, 2));
    c.fill_polygon({{cx - 2, cy + ry + 3}, {cx + 2, cy + ry + 3}, {cx, cy + ry - 1}}, balloon(colour, 1));
    int x = cx;
    for (int y = cy + ry + 3; y < string_end; ++y) {
        int phase = (y - cy) % 12;
        int sway = phase < 3 ? 0 : phase < 6 ? 1 : phase < 9 ? 0 : -1;
        c.put(x + sway, y, string_grey);
    }
}

}  // namespace

palette6 party_palette() {
    palette6 p;
    p.set(0, 0, 0, 0);
    p.ramp(sky_first, sky_first + 19, make_rgb6(30, 44, 63), make_rgb6(46, 50, 63));
    p.ramp(sky_first + 19, sky_first + 39, make_rgb6(46, 50, 63), make_rgb6(63, 50, 48));
    p.set(cloud_first + 0, 63, 63, 63);
    p.set(cloud_first + 1, 58, 60, 63);
    p.set(cloud_first + 2, 50, 52, 62);
    p.set(cloud_first + 3, 44, 44, 58);
    p.ramp(45, 47, make_rgb6(44, 44, 58), make_rgb6(44, 44, 58));
    p.set(rainbow_first + 0, 63, 24, 28);
    p.set(rainbow_first + 1, 63, 44, 20);
    p.set(rainbow_first + 2, 63, 60, 28);
    p.set(rainbow_first + 3, 30, 56, 30);
    p.set(rainbow_first + 4, 28, 40, 63);
    p.set(rainbow_first + 5, 44, 28, 58);
    p.ramp(54, 55, make_rgb6(44, 28, 58), make_rgb6(44, 28, 58));
    p.ramp(hill_first, hill_first + 7, make_rgb6(34, 56, 26), make_rgb6(10, 30, 14));
    const rgb6 balloons[6] = {{62, 14, 18}, {16, 30, 62}, {63, 54, 12}, {20, 52, 22}, {63, 30, 48}, {40, 20, 56}};
    for (int i = 0; i < 6; ++i) {
        const rgb6& b = balloons[i];
        p.entry[static_cast<size_t>(balloon_first + i * 3)] = b;
        p.set(balloon_first + i * 3 + 1, b.r * 3 / 5, b.g * 3 / 5, b.b * 3 / 5);
        p.set(balloon_first + i * 3 + 2, 63, 63, 60);
    }
    p.set(string_grey, 40, 40, 46);
    p.set(string_grey + 1, 28, 28, 34);
    p.set(cake_sponge, 58, 42, 24);
    p.set(cake_cream, 63, 60, 52);
    p.set(cake_icing, 63, 38, 50);
    p.set(cake_icing_dark, 50, 24, 38);
    p.set(plate_light, 56, 56, 60);
    p.set(plate_dark, 36, 36, 44);
    p.set(flame_core, 63, 62, 36);
    p.set(flame_outer, 63, 38, 8);
    p.set(box_base, 36, 18, 56);
    p.set(box_shade, 24, 10, 40);
    p.set(ribbon, 63, 52, 16);
    p.set(ribbon_shade, 48, 34, 8);
    p.set(cloth, 63, 60, 48);
    p.set(cloth_shade, 52, 46, 34);
    p.set(banner_text, 52, 8, 16);
    p.set(rope, 34, 22, 12);
    p.set(outline, 10, 8, 18);
    for (int i = 127; i < 256; ++i)
        p.entry[static_cast<size_t>(i)] = p.entry[static_cast<size_t>(sky_first + (i - 127) % sky_count)];
    return p;
}

canvas party_background() {
    canvas c(width, height, 0);
    for (int y = 0; y < height; ++y)
        c.hline(0, width, y, static_cast<uint8_t>(sky_first + y * (sky_count - 1) / (height - 1)));
    // a rainbow rising from behind the hills
    constexpr int rcx = 150, rcy = 236;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int dx = x - rcx, dy = y - rcy;
            int r = static_cast<int>(isqrt(static_cast<uint64_t>(dx * dx + dy * dy)));
            int band = (r - 150) / 5;
            if (band >= 0 && band < 6) c.put(x, y, static_cast<uint8_t>(rainbow_first + 5 - band));
        }
    }
    // puffy clouds: clusters of flattened discs, lit from above
    const int clouds[][3] = {{46, 38, 5}, {214, 26, 6}, {258, 84, 4}, {120, 62, 4}, {30, 116, 3}};
    for (const auto& cl : clouds) {
        int cx = cl[0], cy = cl[1], n = cl[2];
        for (int k = 0; k < n; ++k) {
            int ox = (k - n / 2) * 9,
                r = 7 + static_cast<int>(hash3(static_cast<uint32_t>(cx), static_cast<uint32_t>(k), 9) % 6);
            c.fill_ellipse(cx + ox, cy + 2, r + 1, r * 2 / 3 + 1, cloud_first + 2);
        }
        for (int k = 0; k < n; ++k) {
            int ox = (k - n / 2) * 9,
                r = 7 + static_cast<int>(hash3(static_cast<uint32_t>(cx), static_cast<uint32_t>(k), 9) % 6);
            c.fill_ellipse(cx + ox - 1, cy, r, r * 2 / 3, cloud_first);
        }
        c.hline(cx - n * 5, cx + n * 5, cy + 7, cloud_first + 3);
    }
    // rolling hills at the bottom, the near one darker
    for (int x = 0; x < width; ++x) {
        int far_top = 164 + (isin(x * 4096 / 260 + 300) * 10) / trig_one;
        int near_top = 180 + (isin(x * 4096 / 180 + 1500) * 8) / trig_one;
        c.vline(x, far_top, height, hill_first + 2);
        c.put(x, far_top, hill_first);
        c.vline(x, near_top, height, hill_first + 5);
        c.put(x, near_top, hill_first + 3);
    }
    return c;
}

canvas party_overlay() {
    canvas c(width, height, 0);
    // Bunting: two sagging strings of pennants across the top.
    for (int line = 0; line < 2; ++line) {
        int y_end = 6 + line * 14;
        int sag = 16 + line * 6;
        for (int x = 0; x < width; ++x) {
            int t = x - width / 2;
            int y = y_end + sag - sag * t * t / ((width / 2) * (width / 2));
            c.put(x, y, rope);
            if (x % 22 == 11 - line * 5 && x > 4 && x < width - 14) {
                int colour = (x / 22 + line * 3) % 6;
                c.fill_polygon({{x, y + 1}, {x + 11, y + 1}, {x + 5, y + 13}}, balloon(colour, 0));
                c.line(x + 5, y + 13, x + 11, y + 1, balloon(colour, 1));
            }
        }
    }
    // Curly streamers hanging down the sides.
    const int streamers[][3] = {{14, 60, red}, {34, 44, yellow}, {268, 52, blue}, {286, 70, pink}};
    for (const auto& s : streamers) {
        for (int y = 20; y < s[1] + 20; ++y) {
            int x = s[0] + (isin(y * 4096 / 24) * 4) / trig_one;
            c.fill_rect(x, y, x + 3, y + 1, balloon(s[2], (y / 6) % 2));
        }
    }
    // Balloon bunches rising at both sides.
    draw_balloon(c, 40, 120, 11, 14, red, 190);
    draw_balloon(c, 60, 104, 10, 13, yellow, 190);
    draw_balloon(c, 24, 96, 9, 12, green, 190);
    draw_balloon(c, 262, 112, 11, 14, purple, 192);
    draw_balloon(c, 282, 128, 9, 12, blue, 192);
    draw_balloon(c, 244, 92, 10, 13, pink, 192);
    // confetti
    art_rng rng(83);
    for (int n = 0; n < 120; ++n) {
        int x = rng.below(width), y = 30 + rng.below(130);
        int colour = rng.below(6);
        if (rng.below(2) == 0) {
            c.fill_rect(x, y, x + 2, y + 2, balloon(colour, 0));
        } else {
            c.hline(x, x + 3, y, balloon(colour, 0));
        }
    }
    return c;
}

canvas party_sprites() {
    canvas c(width, height, 0);

    // Piece 1 (0, 0, 84 x 50): a cloth banner on a rope. Piece 5 overlaps
    // its lower right corner, so the banner keeps above row 42.
    c.line(0, 3, 83, 3, rope);
    c.fill_rect(3, 5, 81, 34, outline);
    c.fill_rect(4, 6, 80, 33, cloth);
    c.hline(4, 80, 32, cloth_shade);
    // swallow-tail foot
    c.fill_polygon({{3, 34}, {80, 34}, {80, 41}, {62, 36}, {42, 41}, {22, 36}, {3, 41}}, outline);
    c.fill_polygon({{4, 33}, {79, 33}, {79, 39}, {62, 35}, {42, 39}, {22, 35}, {4, 39}}, cloth_shade);
    for (int x : {5, 78}) c.fill_rect(x - 1, 2, x + 2, 6, rope);
    draw_text(c, 42 - text_width("HAPPY", 2) / 2, 9, "HAPPY", 2, 2, banner_text);
    draw_text(c, 42 - text_width("BIRTHDAY", 1) / 2, 25, "BIRTHDAY", 1, 1, banner_text);

    // Piece 2 (8, 150, 37 x 50) and piece 3 (180, 150, 38 x 50): balloons.
    draw_balloon(c, 26, 167, 13, 15, red, 200);
    draw_balloon(c, 199, 167, 14, 15, blue, 200);

    // Piece 4 (246, 150, 54 x 50): a present with a bow.
    c.fill_rect(251, 170, 295, 199, box_base);
    c.fill_rect(285, 170, 295, 199, box_shade);
    c.fill_rect(248, 163, 298, 171, box_base);
    c.hline(248, 298, 170, box_shade);
    c.fill_rect(270, 163, 276, 199, ribbon);
    c.fill_rect(251, 180, 295, 185, ribbon);
    c.vline(275, 163, 199, ribbon_shade);
    c.fill_polygon({{273, 163}, {256, 152}, {254, 162}}, ribbon);
    c.fill_polygon({{273, 163}, {290, 152}, {292, 162}}, ribbon);
    c.fill_polygon({{273, 163}, {262, 156}, {260, 161}}, ribbon_shade);
    c.fill_polygon({{273, 163}, {284, 156}, {286, 161}}, ribbon_shade);
    c.fill_rect(270, 160, 277, 165, ribbon);

    // Piece 5 (70, 42, 52 x 68): a two-tier cake with five candles. Its
    // top-left corner lies under piece 1, so the cake starts at row 50.
    c.fill_ellipse(96, 105, 25, 3, plate_dark);
    c.fill_ellipse(96, 104, 24, 2, plate_light);
    c.fill_rect(74, 84, 119, 104, cake_sponge);
    c.fill_rect(74, 90, 119, 93, cake_cream);
    c.fill_rect(74, 84, 119, 87, cake_icing);
    for (int x = 76; x < 118; x += 6) c.fill_rect(x, 87, x + 3, 89 + (x / 6) % 2 * 2, cake_icing);  // drips
    c.fill_rect(82, 66, 111, 84, cake_sponge);
    c.fill_rect(82, 72, 111, 75, cake_cream);
    c.fill_rect(82, 66, 111, 69, cake_icing);
    for (int x = 84; x < 110; x += 5) c.fill_rect(x, 69, x + 2, 71 + (x / 5) % 2, cake_icing);
    c.vline(118, 84, 104, cake_icing_dark);
    c.vline(110, 66, 84, cake_icing_dark);
    for (int k = 0; k < 5; ++k) {
        int x = 86 + k * 5;
        c.fill_rect(x, 57, x + 2, 66, balloon(k % 6, k % 2 == 0 ? 0 : 2));
        c.fill_ellipse(x + 1, 54, 1, 3, flame_outer);
        c.put(x + 1, 54, flame_core);
        c.put(x + 1, 55, flame_core);
    }

    // Piece 6 (70, 160, 34 x 39): a striped party hat with a pom-pom.
    c.fill_polygon({{87, 166}, {100, 196}, {73, 196}}, balloon(purple, 0));
    for (int k = 0; k < 4; ++k) {
        int y = 172 + k * 7;
        int half = (y - 166) * 13 / 30;
        c.fill_rect(87 - half, y, 87 + half + 1, y + 3, balloon(yellow, 0));
    }
    c.fill_rect(72, 195, 102, 198, balloon(pink, 1));
    c.fill_circle(87, 164, 3, cloud_first);
    c.put(86, 163, balloon(pink, 2));
    return c;
}
