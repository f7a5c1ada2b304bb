// goodenough.png: the desktop icon, a rounded tile with the initials in
// the logo's gold, edges smoothed by 4 x 4 supersampling.

#include "content.h"
#include "fixed_math.h"
#include "font.h"
#include "png_writer.h"

namespace {

constexpr int size = 64;
constexpr int radius = 12;

// Coverage (0..16) of pixel (x, y) by the rounded square.
int tile_coverage(int x, int y) {
    int covered = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            // sample position in 1/8 pixel units
            int px = x * 8 + sx * 2 + 1, py = y * 8 + sy * 2 + 1;
            int lo = radius * 8, hi = (size - radius) * 8;
            int cx = px < lo ? lo : px > hi ? hi : px;
            int cy = py < lo ? lo : py > hi ? hi : py;
            int dx = px - cx, dy = py - cy;
            if (dx * dx + dy * dy <= radius * 8 * radius * 8) ++covered;
        }
    }
    return covered;
}

bool letter_at(int x, int y) {
    // "GE" in the 5 x 7 font, cells of 5 x 6 pixels, centred
    constexpr int cw = 5, ch = 6;
    constexpr int left = (size - (2 * glyph_advance - 1) * cw) / 2;
    constexpr int top = (size - glyph_rows * ch) / 2;
    if (x < left || y < top) return false;
    int col = (x - left) / cw, row = (y - top) / ch;
    if (row >= glyph_rows) return false;
    char c = col < glyph_advance ? 'G' : 'E';
    return glyph_cell(c, col % glyph_advance, row);
}

}  // namespace

std::vector<uint8_t> icon_rgba() {
    std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>((y * size + x) * 4)];
            int cover = tile_coverage(x, y);
            if (cover == 0) continue;
            // navy to violet down the tile
            int r = mix(16, 70, y, size - 1), g = mix(20, 24, y, size - 1), b = mix(70, 110, y, size - 1);
            if (letter_at(x - 2, y - 2)) {  // drop shadow
                r = r / 3;
                g = g / 3;
                b = b / 3;
            }
            if (letter_at(x, y)) {  // gold to orange
                r = 252;
                g = mix(236, 120, y - 11, 42);
                b = mix(140, 30, y - 11, 42);
                if (!letter_at(x - 1, y) || !letter_at(x, y - 1)) {
                    r = 255;
                    g = 252;
                    b = 220;
                }
            }
            p[0] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
            p[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
            p[2] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
            p[3] = static_cast<uint8_t>(cover * 255 / 16);
        }
    }
    return rgba;
}

std::vector<uint8_t> icon_png() { return encode_png(size, size, 4, icon_rgba()); }
