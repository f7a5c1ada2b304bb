// The night city of scene 3: a sky painted in screen space, a far black
// skyline, a middle row of lit buildings that repeats every 272 pixels, a
// foreground street that repeats every 240, and the credits strip, all in
// one shared palette.

#include <string_view>
#include <vector>

#include "content.h"
#include "fixed_math.h"
#include "font.h"

namespace {

// Palette layout, shared by every city file.
constexpr int dark_first = 1;  // 1..15 night blacks
constexpr int sky_first = 32;  // 32..95 sky, zenith to horizon
constexpr int sky_count = 64;
constexpr int star_first = 96;     // 96..103 stars, brightest first
constexpr int moon_first = 104;    // 104..111 moon face and craters
constexpr int near_wall = 112;     // 112..119 middle-row walls
constexpr int near_window = 120;   // 120..127 middle-row windows
constexpr int near_roof = 128;     // 128..131 roof edges
constexpr int beacon = 132;        // 132..135 red aircraft beacons
constexpr int front_wall = 144;    // 144..151 foreground walls
constexpr int front_window = 152;  // 152..159 foreground windows
constexpr int street = 160;        // 160..163 pavement and kerb
constexpr int lamp = 164;          // 164..171 street lamps and their glow
constexpr int credit_gold = 192;   // 192..207 title gradient
constexpr int credit_text = 208;   // 208..215 credit line
constexpr int credit_back = 1;

// Sky colour of a screen row (0..124 seen; the rest continues the ramp).
int sky_index(int row) {
    int i = row * (sky_count - 1) / 124;
    return sky_first + (i > sky_count - 1 ? sky_count - 1 : i);
}

// ---- the sky, painted as the screen shows it ----

struct screen_sky {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 136, 0);
    void put(int x, int y, int c) {
        if (x >= 0 && x < 320 && y >= 0 && y < 136) pixels[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(c);
    }
};

screen_sky paint_sky() {
    screen_sky s;
    for (int y = 0; y < 136; ++y) {
        for (int x = 0; x < 320; ++x) s.put(x, y, sky_index(y));
    }
    // Stars thin out toward the glow of the horizon.
    art_rng rng(3);
    for (int n = 0; n < 150; ++n) {
        int x = rng.below(320);
        int y = rng.below(100);
        y = y * y / 100;  // denser high up
        int bright = rng.below(8);
        if (y > 70 && bright < 4) bright += 3;
        s.put(x, y, star_first + (bright > 7 ? 7 : bright));
        if (n % 19 == 0) {  // a few twinkle crosses
            s.put(x - 1, y, star_first + 4);
            s.put(x + 1, y, star_first + 4);
            s.put(x, y - 1, star_first + 4);
            s.put(x, y + 1, star_first + 4);
            s.put(x, y, star_first);
        }
    }
    // The moon, high on the right where the far skyline never reaches it.
    constexpr int mx = 262, my = 30, mr = 13;
    for (int dy = -mr; dy <= mr; ++dy) {
        for (int dx = -mr; dx <= mr; ++dx) {
            int d2 = dx * dx + dy * dy;
            if (d2 > mr * mr) continue;
            // lit from the upper left: shade by distance from that side
            int shade = ((dx + dy) + 2 * mr) * 3 / (4 * mr);
            s.put(mx + dx, my + dy, moon_first + shade);
        }
    }
    const int craters[][3] = {{-4, -3, 3}, {5, 2, 2}, {-1, 6, 2}, {3, -7, 1}, {-7, 4, 1}};
    for (const auto& c : craters) {
        for (int dy = -c[2]; dy <= c[2]; ++dy) {
            for (int dx = -c[2]; dx <= c[2]; ++dx) {
                if (dx * dx + dy * dy <= c[2] * c[2])
                    s.put(mx + c[0] + dx, my + c[1] + dy, moon_first + 5 + (dx + dy > 0 ? 1 : 0));
            }
        }
    }
    return s;
}

// ---- buildings ----

struct building {
    int x, width, top;  // columns [x, x + width), roof row
    int kind;           // roof style
    uint32_t seed;
};

// Buildings laid side by side around a strip of `period` columns, so the
// last one meets the first.
std::vector<building> lay_out(uint32_t seed, int period, int min_w, int max_w, int min_top, int max_top) {
    art_rng rng(seed);
    std::vector<building> out;
    int x = 0;
    while (x < period) {
        int w = rng.range(min_w, max_w);
        if (period - (x + w) < min_w) w = period - x;  // the last one closes the ring
        building b{x, w, rng.range(min_top, max_top), rng.below(4), rng.next()};
        out.push_back(b);
        x += w;
    }
    return out;
}

void draw_windows(canvas& c, const building& b, int x_origin, int first_row, int last_row, int cell_w, int cell_h,
                  int win_w, int win_h, int lit_first, int dim, int lit_percent) {
    int columns = (b.width - 2) / cell_w;
    int margin = (b.width - columns * cell_w) / 2 + (cell_w - win_w) / 2;
    for (int row = 0; first_row + row * cell_h + win_h <= last_row; ++row) {
        for (int col = 0; col < columns; ++col) {
            uint32_t h = hash3(b.seed, static_cast<uint32_t>(row), static_cast<uint32_t>(col));
            int colour = static_cast<int>(h % 100) < lit_percent ? lit_first + static_cast<int>((h >> 8) % 3) : dim;
            int wx = x_origin + b.x + margin + col * cell_w;
            int wy = first_row + row * cell_h;
            c.fill_rect(wx, wy, wx + win_w, wy + win_h, static_cast<uint8_t>(colour));
        }
    }
}

}  // namespace

palette6 city_palette() {
    palette6 p;
    p.set(0, 0, 0, 0);
    p.ramp(dark_first, 15, make_rgb6(1, 1, 5), make_rgb6(4, 4, 12));
    p.set(city_front_transparent, 4, 4, 12);
    p.ramp(17, 31, make_rgb6(4, 4, 12), make_rgb6(4, 4, 12));
    // zenith navy, through violet, to a low rose glow over the horizon
    p.ramp(sky_first, sky_first + 24, make_rgb6(0, 1, 8), make_rgb6(5, 5, 20));
    p.ramp(sky_first + 24, sky_first + 48, make_rgb6(5, 5, 20), make_rgb6(16, 9, 28));
    p.ramp(sky_first + 48, sky_first + 63, make_rgb6(16, 9, 28), make_rgb6(34, 16, 30));
    p.set(star_first + 0, 63, 63, 63);
    p.set(star_first + 1, 58, 58, 63);
    p.set(star_first + 2, 63, 60, 48);
    p.set(star_first + 3, 46, 48, 58);
    p.set(star_first + 4, 36, 38, 50);
    p.set(star_first + 5, 30, 30, 44);
    p.set(star_first + 6, 24, 22, 40);
    p.set(star_first + 7, 20, 18, 36);
    p.ramp(moon_first, moon_first + 4, make_rgb6(63, 62, 54), make_rgb6(42, 42, 40));
    p.set(moon_first + 5, 40, 40, 38);
    p.set(moon_first + 6, 48, 48, 44);
    p.set(moon_first + 7, 30, 30, 30);
    p.ramp(near_wall, near_wall + 7, make_rgb6(12, 10, 24), make_rgb6(5, 4, 13));
    p.set(near_window + 0, 63, 54, 24);
    p.set(near_window + 1, 60, 46, 18);
    p.set(near_window + 2, 52, 58, 63);
    p.set(near_window + 3, 14, 12, 24);  // unlit
    p.ramp(near_window + 4, near_window + 7, make_rgb6(40, 30, 14), make_rgb6(20, 14, 10));
    p.ramp(near_roof, near_roof + 3, make_rgb6(22, 18, 36), make_rgb6(14, 12, 26));
    p.ramp(beacon, beacon + 3, make_rgb6(63, 12, 8), make_rgb6(40, 4, 4));
    p.ramp(136, 143, make_rgb6(5, 4, 13), make_rgb6(5, 4, 13));
    p.ramp(front_wall, front_wall + 7, make_rgb6(7, 6, 14), make_rgb6(2, 2, 6));
    p.set(front_window + 0, 63, 58, 36);
    p.set(front_window + 1, 63, 48, 22);
    p.set(front_window + 2, 56, 36, 16);
    p.set(front_window + 3, 9, 8, 16);  // unlit
    p.ramp(front_window + 4, front_window + 7, make_rgb6(30, 22, 12), make_rgb6(16, 12, 10));
    p.ramp(street, street + 3, make_rgb6(10, 9, 14), make_rgb6(4, 4, 8));
    p.ramp(lamp, lamp + 3, make_rgb6(63, 60, 44), make_rgb6(44, 34, 16));
    p.ramp(lamp + 4, lamp + 7, make_rgb6(16, 14, 16), make_rgb6(8, 7, 10));
    p.ramp(172, 191, make_rgb6(2, 2, 6), make_rgb6(2, 2, 6));
    p.ramp(credit_gold, credit_gold + 7, make_rgb6(63, 62, 40), make_rgb6(63, 44, 12));
    p.ramp(credit_gold + 8, credit_gold + 15, make_rgb6(62, 40, 10), make_rgb6(48, 20, 12));
    p.ramp(credit_text, credit_text + 7, make_rgb6(50, 56, 63), make_rgb6(30, 38, 58));
    for (int i = 216; i < 256; ++i)
        p.entry[static_cast<size_t>(i)] = p.entry[static_cast<size_t>(sky_first + (i - 216))];
    return p;
}

canvas city_sky() {
    // The scene copies the file's bytes to the screen 320 at a time, so
    // byte o of the picture lands on screen column o % 320, row o / 320.
    screen_sky sky = paint_sky();
    canvas c(272, 160, 0);
    for (size_t o = 0; o < c.pixels.size(); ++o) {
        int x = static_cast<int>(o % 320), y = static_cast<int>(o / 320);
        c.pixels[o] = sky.pixels[static_cast<size_t>(y * 320 + x)];
    }
    return c;
}

canvas city_far() {
    // Only the shape counts: the scene draws every non-zero pixel black.
    // Towers and spires in the middle, sinking at both ends behind the
    // middle row, since the strip is narrower than the screen.
    canvas c(213, 142, 0);
    art_rng rng(11);
    int x = 0;
    while (x < 213) {
        int w = rng.range(6, 16);
        int centre = x + w / 2;
        int edge = centre < 106 ? centre : 212 - centre;  // 0 at the ends
        int lift = edge > 40 ? 40 : edge;
        int top = 104 - lift - rng.below(lift + 1) * 3 / 4 - lift / 2;
        c.fill_rect(x, top, x + w, 142, 1);
        if (rng.below(4) == 0 && lift > 20) {  // a spire or mast
            int sx = x + w / 2;
            c.fill_rect(sx - 1, top - 6, sx + 1, top, 1);
            c.vline(sx, top - 12, top - 6, 1);
        } else if (rng.below(3) == 0) {  // stepped roof
            c.fill_rect(x + 2, top - 3, x + w - 2, top, 1);
        }
        x += w;
    }
    return c;
}

canvas city_near(int x_origin) {
    canvas c(272, 150, 0, city_near_period);
    std::vector<building> row = lay_out(21, city_near_period, 18, 40, 22, 72);
    for (size_t i = 0; i < row.size(); ++i) {
        const building& b = row[i];
        int x0 = x_origin + b.x;
        uint8_t wall = static_cast<uint8_t>(near_wall + static_cast<int>(i % 4));
        c.fill_rect(x0, b.top, x0 + b.width, 150, wall);
        c.hline(x0, x0 + b.width, b.top, near_roof);
        c.vline(x0, b.top, 150, near_wall + 6);  // a dark seam between buildings
        switch (b.kind) {
            case 0: {  // antenna with a beacon
                int ax = x0 + b.width / 2;
                c.vline(ax, b.top - 14, b.top, near_roof + 1);
                c.put(ax, b.top - 15, beacon);
                break;
            }
            case 1:  // stepped top
                c.fill_rect(x0 + 4, b.top - 5, x0 + b.width - 4, b.top, wall);
                c.hline(x0 + 4, x0 + b.width - 4, b.top - 5, near_roof);
                break;
            case 2: {  // water tank on legs
                int tx = x0 + 4;
                c.fill_rect(tx, b.top - 8, tx + 7, b.top - 3, near_roof + 2);
                c.vline(tx + 1, b.top - 3, b.top, near_roof + 3);
                c.vline(tx + 5, b.top - 3, b.top, near_roof + 3);
                break;
            }
            default: break;  // flat roof
        }
        draw_windows(c, b, x_origin, b.top + 4, 146, 4, 5, 2, 3, near_window, near_window + 3, 38);
    }
    return c;
}

canvas city_front(int x_origin) {
    canvas c(272, 104, city_front_transparent, city_front_period);
    std::vector<building> row = lay_out(37, city_front_period, 28, 52, 2, 40);
    for (size_t i = 0; i < row.size(); ++i) {
        const building& b = row[i];
        int x0 = x_origin + b.x;
        uint8_t wall = static_cast<uint8_t>(front_wall + static_cast<int>(i % 3));
        c.fill_rect(x0, b.top, x0 + b.width, 104, wall);
        c.vline(x0, b.top, 104, 0);
        c.hline(x0, x0 + b.width, b.top, front_wall + 5);
        if (b.kind == 1) {  // a pitched roof
            int half = b.width / 2;
            constexpr int rise = 9;
            for (int k = 1; k <= rise; ++k) {
                int inset = k * half / (rise + 1);
                c.hline(x0 + inset, x0 + b.width - inset, b.top - k, wall);
            }
        }
        if (b.kind == 2) {  // a lit roof-top sign on two posts
            static constexpr std::string_view words[] = {"HOTEL", "CAFE", "INN", "BAR"};
            std::string_view word = words[b.seed % 4];
            while (text_width(word, 1) > b.width - 10 && word.size() > 3) word = words[2 + b.seed % 2];
            int sw = text_width(word, 1) + 6, sx = x0 + (b.width - sw) / 2;
            c.fill_rect(sx, b.top - 13, sx + sw, b.top - 2, front_window + 2);
            c.fill_rect(sx + 1, b.top - 12, sx + sw - 1, b.top - 3, front_window + 5);
            draw_text(c, sx + 3, b.top - 11, word, 1, 1, front_window);
            c.vline(sx + 2, b.top - 2, b.top, 0);
            c.vline(sx + sw - 3, b.top - 2, b.top, 0);
        }
        draw_windows(c, b, x_origin, b.top + 5, 84, 7, 8, 4, 5, front_window, front_window + 3, 30);
    }
    // the street: kerb, pavement and lamps
    c.fill_rect(x_origin, 86, x_origin + city_front_period, 104, street + 2);
    c.hline(x_origin, x_origin + city_front_period, 86, street);
    c.hline(x_origin, x_origin + city_front_period, 87, street + 1);
    for (int k = 0; k < 4; ++k) {
        int lx = x_origin + 30 + k * 60;
        c.vline(lx, 62, 98, lamp + 5);
        c.hline(lx, lx + 6, 62, lamp + 5);
        c.fill_rect(lx + 5, 63, lx + 9, 65, lamp);
        // a pool of light on the pavement
        for (int dy = 0; dy < 4; ++dy)
            c.hline(lx + 7 - 6 - dy * 2, lx + 7 + 6 + dy * 2, 90 + dy, lamp + 6 - (dy > 1 ? 1 : 0));
    }
    return c;
}

canvas credits_strip() {
    canvas c(320, 34, credit_back);
    c.hline(0, 320, 0, credit_gold + 12);
    constexpr std::string_view title = "GOOD ENOUGH";
    uint8_t rows[glyph_rows * 2];
    for (int r = 0; r < glyph_rows * 2; ++r) rows[r] = static_cast<uint8_t>(credit_gold + r);
    draw_text_rows(c, (320 - text_width(title, 2)) / 2, 3, title, 2, 2, rows);
    constexpr std::string_view line = "code, graphics and music: the goodenough team";
    uint8_t text_rows[glyph_rows];
    for (int r = 0; r < glyph_rows; ++r) text_rows[r] = static_cast<uint8_t>(credit_text + r);
    draw_text_rows(c, (320 - text_width(line, 1)) / 2, 20, line, 1, 1, text_rows);
    return c;
}
