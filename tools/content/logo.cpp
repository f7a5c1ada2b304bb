// The title logo: four layers of one picture that scene 1 assembles over
// its scrolling diagonal blocks. lo3 is the backplate, lo1 the extruded
// shadow, lo2 the letter faces and lo4 the highlights, drawn in that order.

#include <vector>

#include "content.h"
#include "font.h"

namespace {

constexpr int width = 320;
constexpr int height = 200;

// Palette layout. The blocks use indices 241..255 and 0..75 (the block
// value runs from -15 up to 75 over the scene), so the logo keeps to 80 up.
constexpr int plate_base = 80;    // 80..87 panel stripes
constexpr int plate_border = 88;  // 88..92 rim, light to dark
constexpr int face_first = 96;    // 96..127 face gradient, top to bottom
constexpr int face_count = 32;
constexpr int shadow_first = 128;   // 128..135 extrusion, near to far
constexpr int bevel_first = 136;    // 136..143 lower-right edge of the faces
constexpr int shine_first = 144;    // 144..151 highlights, brightest first
constexpr int tagline_first = 152;  // 152..158 small lettering

constexpr char title[] = "GOOD ENOUGH";
constexpr int cell_w = 5;
constexpr int cell_h = 9;
constexpr int letter_top = 64;
constexpr int letter_height = glyph_rows * cell_h;  // 63 rows: 64..126
constexpr int shadow_dx = 3;
constexpr int shadow_dy = 4;

// Word spacing: one empty cell between letters, three for the space.
int title_cells() {
    int cells = 0;
    for (size_t i = 0; title[i] != 0; ++i) {
        cells += title[i] == ' ' ? 3 : glyph_columns;
        if (title[i + 1] != 0 && title[i] != ' ' && title[i + 1] != ' ') cells += 1;
    }
    return cells;
}

// Whether a pixel (px, py) of a cell lies in the half of the cell toward
// corner (cx, cy), each -1 or +1: the triangle cut off by the diagonal.
bool in_corner_half(int px, int py, int cx, int cy) {
    int ux = cx > 0 ? 2 * px + 1 : 2 * (cell_w - 1 - px) + 1;  // distance from the far side, in half pixels
    int uy = cy > 0 ? 2 * py + 1 : 2 * (cell_h - 1 - py) + 1;
    return ux * cell_h + uy * cell_w > 2 * cell_w * cell_h;
}

// The letter faces as a mask: glyph cells blown up to 5 x 9 pixels, then
// smoothed along the cell diagonals: an empty cell between two set
// neighbours that meet at a corner gets that corner's half filled, which
// joins diagonal strokes and rounds the letters' bends, while square
// corners (the D's back, the E's arms) stay square.
std::vector<uint8_t> face_mask() {
    std::vector<uint8_t> mask(static_cast<size_t>(width * height), 0);
    int left = (width - title_cells() * cell_w) / 2;
    int cx = left;
    for (size_t i = 0; title[i] != 0; ++i) {
        char c = title[i];
        if (c == ' ') {
            cx += 3 * cell_w;
            continue;
        }
        auto cell = [&](int col, int row) { return glyph_cell(c, col, row); };
        for (int row = 0; row < glyph_rows; ++row) {
            for (int col = 0; col < glyph_columns; ++col) {
                bool set = cell(col, row);
                for (int py = 0; py < cell_h; ++py) {
                    for (int px = 0; px < cell_w; ++px) {
                        bool on = set;
                        for (int dy : {-1, 1}) {
                            for (int dx : {-1, 1}) {
                                if (!in_corner_half(px, py, dx, dy)) continue;
                                if (!set && cell(col + dx, row) && cell(col, row + dy)) on = true;
                            }
                        }
                        if (!on) continue;
                        int x = cx + col * cell_w + px;
                        int y = letter_top + row * cell_h + py;
                        mask[static_cast<size_t>(y * width + x)] = 1;
                    }
                }
            }
        }
        cx += glyph_columns * cell_w;
        if (title[i + 1] != 0 && title[i + 1] != ' ') cx += cell_w;
    }
    return mask;
}

bool in_mask(const std::vector<uint8_t>& mask, int x, int y) {
    if (x < 0 || x >= width || y < 0 || y >= height) return false;
    return mask[static_cast<size_t>(y * width + x)] != 0;
}

canvas backplate() {
    canvas c(width, height, logo_transparent);
    constexpr int x0 = 3, x1 = 317, y0 = logo_backplate_top, y1 = logo_layer_bottom + 1;
    constexpr int round = 6;
    for (int y = y0; y < y1; ++y) {
        // rounded ends: inset of the row from the rectangle's sides
        int dy = y < y0 + round ? y0 + round - y : y >= y1 - round ? y - (y1 - round - 1) : 0;
        int inset = 0;
        while (inset < round && (round - inset) * (round - inset) + dy * dy > round * round) ++inset;
        if (dy == 0) inset = 0;
        int from = x0 + inset, to = x1 - inset;
        // a rim of three shades, then the panel in soft horizontal stripes
        int edge = y - y0 < 2 || y1 - 1 - y < 2 ? 0 : 2;
        c.hline(from, to, y, static_cast<uint8_t>(plate_border + (y - y0 < 2 ? 0 : y1 - 1 - y < 2 ? 3 : 1)));
        if (edge > 0) {
            int stripe = ((y - y0) / 3) % 2;
            int depth = (y - y0) * 5 / (y1 - y0);  // darker toward the foot
            c.hline(from + 2, to - 2, y, static_cast<uint8_t>(plate_base + depth + stripe));
            c.put(from + 1, y, plate_border + 2);
            c.put(to - 2, y, plate_border + 4);
        }
    }
    // a fine groove under the tagline
    c.hline(x0 + 24, x1 - 24, 58, plate_border + 4);
    c.hline(x0 + 24, x1 - 24, 59, plate_border + 1);
    const char tagline[] = "the goodenough team presents";
    int tw = text_width(tagline, 1);
    uint8_t rows[glyph_rows];
    for (int r = 0; r < glyph_rows; ++r) rows[r] = static_cast<uint8_t>(tagline_first + r);
    draw_text_rows(c, (width - tw) / 2, 48, tagline, 1, 1, rows);
    return c;
}

canvas shadow_layer(const std::vector<uint8_t>& mask) {
    canvas c(width, height, logo_transparent);
    // The extrusion: the face shape stepped down and to the right, the
    // far steps darker, so the letters seem to stand off the plate.
    for (int step = shadow_dy; step >= 1; --step) {
        int dx = (step * shadow_dx + shadow_dy / 2) / shadow_dy;
        for (int y = logo_layer_top; y <= logo_layer_bottom; ++y) {
            for (int x = 0; x < width; ++x) {
                if (in_mask(mask, x - dx, y - step)) c.put(x, y, static_cast<uint8_t>(shadow_first + 2 * (step - 1)));
            }
        }
    }
    return c;
}

canvas face_layer(const std::vector<uint8_t>& mask) {
    canvas c(width, height, logo_transparent);
    for (int y = logo_layer_top; y <= logo_layer_bottom; ++y) {
        int shade = face_first + (y - letter_top) * (face_count - 1) / (letter_height - 1);
        for (int x = 0; x < width; ++x) {
            if (!in_mask(mask, x, y)) continue;
            bool lower_right_edge =
                !in_mask(mask, x + 1, y) || !in_mask(mask, x, y + 1) || !in_mask(mask, x + 1, y + 1);
            if (lower_right_edge) {
                c.put(x, y, static_cast<uint8_t>(bevel_first + (y - letter_top) * 7 / (letter_height - 1)));
            } else {
                c.put(x, y, static_cast<uint8_t>(shade));
            }
        }
    }
    return c;
}

void sparkle(canvas& c, int x, int y, int arm) {
    for (int k = -arm; k <= arm; ++k) {
        int a = k < 0 ? -k : k;
        uint8_t colour = static_cast<uint8_t>(shine_first + (a * 5) / (arm + 1));
        c.put(x + k, y, colour);
        c.put(x, y + k, colour);
    }
    c.put(x - 1, y - 1, shine_first + 5);
    c.put(x + 1, y - 1, shine_first + 5);
    c.put(x - 1, y + 1, shine_first + 5);
    c.put(x + 1, y + 1, shine_first + 5);
}

canvas highlight_layer(const std::vector<uint8_t>& mask) {
    canvas c(width, height, logo_transparent);
    for (int y = logo_layer_top; y <= logo_layer_bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!in_mask(mask, x, y)) continue;
            bool upper_left_edge = !in_mask(mask, x - 1, y) || !in_mask(mask, x, y - 1);
            if (upper_left_edge) {
                c.put(x, y, shine_first + 1);
            } else if (y >= letter_top + 6 && y <= letter_top + 8) {
                c.put(x, y, static_cast<uint8_t>(shine_first + 3 + (y - letter_top - 6)));  // gloss line
            }
        }
    }
    // glints at a few letter tips
    sparkle(c, 14, 69, 5);
    sparkle(c, 143, 118, 4);
    sparkle(c, 226, 69, 5);
    sparkle(c, 306, 122, 4);
    return c;
}

}  // namespace

palette6 logo_palette() {
    palette6 p;
    // The blocks: block value k (-15..75) sits at index k & 255. A dusk
    // violet sinks to black at 0 (the console's background while the
    // palette is uploaded during the loading log), rises to the console's
    // light grey at 7 and then drifts calmly through lavender and pale blue
    // to a deep teal-blue.
    struct key {
        int k;
        rgb6 colour;
    };
    const key keys[] = {
        {-15, make_rgb6(14, 8, 24)}, {-1, make_rgb6(2, 1, 4)},    {0, make_rgb6(0, 0, 0)},
        {3, make_rgb6(12, 12, 24)},  {7, make_rgb6(42, 42, 44)},  {14, make_rgb6(44, 42, 54)},
        {34, make_rgb6(36, 44, 58)}, {48, make_rgb6(30, 42, 54)}, {64, make_rgb6(18, 34, 44)},
        {75, make_rgb6(10, 18, 32)},
    };
    for (size_t i = 0; i + 1 < sizeof keys / sizeof keys[0]; ++i) {
        for (int k = keys[i].k; k <= keys[i + 1].k; ++k) {
            p.entry[static_cast<size_t>(k & 255)] =
                mix_rgb6(keys[i].colour, keys[i + 1].colour, k - keys[i].k, keys[i + 1].k - keys[i].k);
        }
    }
    // 76..79 and the unused tail repeat the deep end of the blocks
    p.ramp(76, 79, make_rgb6(10, 18, 32), make_rgb6(8, 12, 26));
    p.ramp(plate_base, plate_base + 7, make_rgb6(8, 10, 24), make_rgb6(3, 4, 12));
    p.set(plate_border + 0, 46, 50, 62);
    p.set(plate_border + 1, 30, 34, 52);
    p.set(plate_border + 2, 20, 22, 40);
    p.set(plate_border + 3, 12, 12, 28);
    p.set(plate_border + 4, 2, 2, 8);
    p.ramp(plate_border + 5, 95, make_rgb6(2, 2, 8), make_rgb6(2, 2, 8));
    // faces: pale gold at the top, through orange, to a deep rose foot
    p.ramp(face_first, face_first + 11, make_rgb6(63, 62, 36), make_rgb6(63, 46, 12));
    p.ramp(face_first + 11, face_first + 22, make_rgb6(63, 46, 12), make_rgb6(60, 24, 14));
    p.ramp(face_first + 22, face_first + 31, make_rgb6(60, 24, 14), make_rgb6(46, 8, 26));
    p.ramp(shadow_first, shadow_first + 7, make_rgb6(26, 8, 30), make_rgb6(8, 2, 14));
    p.ramp(bevel_first, bevel_first + 7, make_rgb6(44, 28, 8), make_rgb6(26, 4, 16));
    p.ramp(shine_first, shine_first + 7, make_rgb6(63, 63, 63), make_rgb6(63, 56, 34));
    p.ramp(tagline_first, tagline_first + 6, make_rgb6(50, 54, 63), make_rgb6(28, 34, 56));
    // 159..240 are not used by the pictures; the merge that dissolves the
    // logo ORs pixel values together, so give them the logo's warm tones.
    for (int i = 159; i <= 240; ++i)
        p.entry[static_cast<size_t>(i)] = p.entry[static_cast<size_t>(face_first + (i - 159) % face_count)];
    return p;
}

canvas logo_layer(int layer) {
    std::vector<uint8_t> mask = face_mask();
    switch (layer) {
        case 1: return shadow_layer(mask);
        case 2: return face_layer(mask);
        case 3: return backplate();
        default: return highlight_layer(mask);
    }
}

canvas logo_reference() {
    // The blocks as scene 1 first draws them, with the layers over them.
    canvas c(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            c.put(x, y, static_cast<uint8_t>(((-255 + x) >> 5) + ((-250 + y) >> 5) + 1));
        }
    }
    for (int layer : {3, 1, 2, 4}) c.blit(logo_layer(layer), 0, 0, logo_transparent);
    return c;
}
