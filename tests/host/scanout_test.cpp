/*
 * Checks the path from emulated video memory to the pixels on screen. Most tests fill a vga_state
 * by hand, turn it into a picture with render and look at single pixels, which shows that cell,
 * attribute, colour entry and scan line were combined correctly. The blink phase is passed in, so
 * no test depends on time. The later tests cover the enlargement of a finished picture: plain
 * replication first, then the sharp scaler, which is compared with a slow reference written out
 * here in floating point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/scanout.h"

namespace {

struct rendered {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Runs a scan-out into a buffer of exactly the size the state asks for. The default phase serves
// tests that do not care about blinking or the cursor.
rendered render(const vga_state& state, scanout_phase phase = {}) {
    rendered r;
    const scanout_size size = scanout_dimensions(state);
    r.width = size.width;
    r.height = size.height;
    // The filler has a top byte of DE while expected colours have FF, so a pixel that was never
    // written cannot pass for a colour.
    r.pixels.assign(static_cast<size_t>(size.width) * size.height, 0xDEADBEEF);
    scan_out(state, phase, r.pixels.data(), size.width);
    return r;
}

// Builds the expected pixel from 6-bit components, with the top byte opaque. It uses the widening
// function under test, which has its own table of fixed values below.
uint32_t argb(uint8_t r6, uint8_t g6, uint8_t b6) {
    return 0xFF000000u | (uint32_t{widen_dac_component(r6)} << 16) | (uint32_t{widen_dac_component(g6)} << 8) |
           widen_dac_component(b6);
}

// Components are 6-bit, 0 to 63, stored as three consecutive bytes per entry.
void set_entry(vga_state& s, int i, uint8_t r, uint8_t g, uint8_t b) {
    s.dac[i * 3] = r;
    s.dac[i * 3 + 1] = g;
    s.dac[i * 3 + 2] = b;
}

std::unique_ptr<vga_state> text_screen(int rows) {
    auto s = std::make_unique<vga_state>();
    s->mode = 3;
    s->text_rows = static_cast<uint16_t>(rows);
    return s;
}

// A cell is two bytes, the character and then its attribute. Row 3, column 5 is cell 245 and
// starts at byte 490.
void put(vga_state& s, int row, int col, uint8_t code, uint8_t attribute) {
    s.text[(row * text_columns + col) * 2] = code;
    s.text[(row * text_columns + col) * 2 + 1] = attribute;
}

TEST(scanout, dac_components_widen_to_eight_bits) {
    // The top two bits are repeated at the bottom so that 63 reaches 255: 42 becomes 168 + 2 =
    // 170, where a plain shift would stop at 252 for full brightness.
    const struct { uint8_t six, eight; } cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {42, 170}, {63, 255}};
    for (const auto& c : cases) EXPECT_EQ(widen_dac_component(c.six), c.eight) << int(c.six);
}

TEST(scanout, graphics_mode_shows_indices_through_the_colour_table) {
    auto s = std::make_unique<vga_state>();
    s->mode = 0x13;
    set_entry(*s, 7, 63, 0, 0);
    set_entry(*s, 200, 1, 2, 3);
    s->graphics[0] = 7;
    // The last pixel, at offset 63999, catches a picture that is cut short or has a wrong row
    // length.
    s->graphics[199 * 320 + 319] = 200;
    s->graphics[5 * 320 + 10] = 200;
    const rendered r = render(*s);
    ASSERT_EQ(r.width, 320);
    ASSERT_EQ(r.height, 200);
    EXPECT_EQ(r.at(0, 0), argb(63, 0, 0));
    EXPECT_EQ(r.at(319, 199), argb(1, 2, 3));
    EXPECT_EQ(r.at(10, 5), argb(1, 2, 3));
    EXPECT_EQ(r.at(11, 5), argb(0, 0, 0));  // entry 0 stays black
}

// Every text colour goes through its own DAC entry, so a palette uploaded
// while the text screen shows recolours the text.
TEST(scanout, text_colours_come_from_their_dac_entries) {
    // The index is the text colour and the value its DAC entry. Colours 0 to 7 map to themselves
    // except 6, which uses 20, and 8 to 15 use 56 to 63.
    const int expected_entry[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    auto s = text_screen(50);
    for (int i = 0; i < 256; ++i) set_entry(*s, i, 63, 63, 63);  // any wrong entry shows white
    // Each colour gets its own red and blue, so a mix-up between two entries shows. The largest
    // value, 30, stays within six bits.
    for (int c = 0; c < 16; ++c)
        set_entry(*s, expected_entry[c], static_cast<uint8_t>(c), 0, static_cast<uint8_t>(c * 2));
    for (int c = 0; c < 16; ++c) {
        put(*s, 0, c, 0xDB, static_cast<uint8_t>(c));             // full block: foreground only
        put(*s, 1, c, 0x20, static_cast<uint8_t>((c & 7) << 4));  // space: background only
    }
    const rendered r = render(*s);
    for (int c = 0; c < 16; ++c) {
        const uint32_t colour = argb(static_cast<uint8_t>(c), 0, static_cast<uint8_t>(c * 2));
        EXPECT_EQ(r.at(c * 8 + 3, 4), colour) << "foreground " << c;
        // Only eight backgrounds exist, because bit 7 of the attribute means blinking; row 1
        // repeats colours 0 to 7 in its second half.
        if (c < 8) {
            EXPECT_EQ(r.at(c * 8 + 3, 8 + 4), colour) << "background " << c;
        }
    }
    // Brown is entry 20, not entry 6.
    set_entry(*s, 6, 0, 63, 0);
    // Entry 6 has just turned green, so the old colour shows that it plays no part in the text.
    EXPECT_EQ(render(*s).at(6 * 8, 0), argb(6, 0, 12));
}

TEST(scanout, bit_seven_blinks_the_character_and_leaves_eight_backgrounds) {
    auto s = text_screen(50);
    set_entry(*s, 0, 0, 0, 0);
    set_entry(*s, 7, 42, 42, 42);   // colour 7 (background of attribute 0xF0 with blink on)
    set_entry(*s, 63, 63, 63, 63);  // colour 15
    set_entry(*s, 4, 42, 0, 0);     // colour 4
    put(*s, 0, 0, 0xDB, 0x8F);      // blinking bright white on black
    put(*s, 0, 1, 0xDB, 0x0F);      // steady
    put(*s, 0, 2, 0x20, 0xF0);      // background bits 7 -> colour 7, not 15
    // Both colours are 4 here, so the cell looks the same in either phase. With bit 7 left in, the
    // background would be colour 12, whose entry was not set to this red.
    put(*s, 0, 3, 0xDB, 0xC4);      // blinking red on colour 4 (bit 7 masked off the background)

    scanout_phase on, off;
    on.blink_visible = true;
    off.blink_visible = false;
    const rendered a = render(*s, on), b = render(*s, off);
    EXPECT_EQ(a.at(2, 2), argb(63, 63, 63));
    // In the hidden phase the character's pixels take the background colour.
    EXPECT_EQ(b.at(2, 2), argb(0, 0, 0));
    EXPECT_EQ(a.at(8 + 2, 2), argb(63, 63, 63));
    EXPECT_EQ(b.at(8 + 2, 2), argb(63, 63, 63));
    EXPECT_EQ(a.at(16 + 2, 2), argb(42, 42, 42));
    EXPECT_EQ(b.at(24 + 2, 2), argb(42, 0, 0));
}

TEST(scanout, blink_and_cursor_follow_the_refresh_count) {
    // Characters: 16 refreshes on, 16 off. Cursor: 8 on, 8 off.
    const struct {
        uint64_t refresh;
        bool characters, cursor;
    } cases[] = {{0, true, true},    {7, true, true},  {8, true, false},  {15, true, false}, {16, false, true},
                 {31, false, false}, {32, true, true}, {48, false, true}, {56, false, false}};
    // Visibility is the parity of the refresh divided by the half period. At 48 the characters are
    // off, since 48 / 16 = 3 is odd, and the cursor is on, since 48 / 8 = 6 is even.
    for (const auto& c : cases) {
        EXPECT_EQ(character_blink_visible(c.refresh), c.characters) << c.refresh;
        EXPECT_EQ(cursor_blink_visible(c.refresh), c.cursor) << c.refresh;
    }
}

// Rows of 8 pixels for 50 rows; for 25 rows every glyph row is drawn twice
// and rows 25..49 of text memory are not shown.
TEST(scanout, twenty_five_rows_double_the_glyph_rows) {
    auto s = text_screen(25);
    set_entry(*s, 7, 42, 42, 42);
    put(*s, 24, 79, 0xDC, 0x07);  // lower half block in the last cell
    put(*s, 25, 0, 0xDB, 0x07);   // beyond the screen
    const rendered r = render(*s);
    ASSERT_EQ(r.width, 640);
    ASSERT_EQ(r.height, 400);
    const int top = 24 * 16;
    for (int y = 0; y < 16; ++y) EXPECT_EQ(r.at(639, top + y) != argb(0, 0, 0), y >= 8) << y;
    // The full block in row 25 would show at the left edge if memory past the screen leaked in.
    EXPECT_EQ(r.at(0, top + 15), argb(0, 0, 0));

    s->text_rows = 50;
    const rendered fifty = render(*s);
    EXPECT_EQ(fifty.at(639, 24 * 8 + 4), argb(42, 42, 42));  // lower half, now 8 rows tall
    EXPECT_EQ(fifty.at(639, 24 * 8 + 3), argb(0, 0, 0));
    EXPECT_EQ(fifty.at(0, 25 * 8), argb(42, 42, 42));  // row 25 is on screen now
}

TEST(scanout, cursor_is_an_underline_in_the_cells_ink) {
    auto s = text_screen(50);
    set_entry(*s, 58, 21, 63, 21);  // colour 10
    // A space has no pixels of its own, so whatever is lit in this cell is the cursor, in the
    // foreground colour 10.
    put(*s, 3, 5, 0x20, 0x0A);
    s->cursor_row = 3;
    s->cursor_col = 5;
    scanout_phase phase;
    phase.show_cursor = true;
    const rendered with = render(*s, phase);
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(with.at(5 * 8 + 4, 3 * 8 + y), y >= 6 ? argb(21, 63, 21) : argb(0, 0, 0)) << y;
    // The default phase does not ask for a cursor, so the same line is empty.
    EXPECT_EQ(render(*s).at(5 * 8 + 4, 3 * 8 + 7), argb(0, 0, 0));

    // 25 rows: scan lines 13 and 14 of the 16.
    s->text_rows = 25;
    const rendered tall = render(*s, phase);
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(tall.at(5 * 8, 3 * 16 + y), (y == 13 || y == 14) ? argb(21, 63, 21) : argb(0, 0, 0)) << y;

    // A cursor parked off the screen draws nothing (and nothing outside).
    s->cursor_row = 40;
    const rendered off_screen = render(*s, phase);
    // No filler is left, so the whole picture was still drawn.
    for (uint32_t p : off_screen.pixels) ASSERT_NE(p, 0xDEADBEEFu);
}

TEST(scanout, glyph_bits_run_left_to_right) {
    auto s = text_screen(50);
    set_entry(*s, 7, 42, 42, 42);
    put(*s, 0, 0, 0xDD, 0x07);  // left half block
    const rendered r = render(*s);
    // Pixels 0 to 3 are lit, so the highest bit of a glyph byte is the leftmost pixel.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(r.at(x, 0) == argb(42, 42, 42), x < 4) << x;
}

TEST(scanout, replication_makes_whole_blocks_and_keeps_the_pitch) {
    const uint32_t src[2 * 2] = {1, 2, 3, 4};
    const int pitch = 7;  // wider than the 2 x 3 = 6 written pixels
    const struct { int fx, fy; } factors[] = {{1, 1}, {3, 2}, {1, 3}, {2, 1}};
    for (const auto& f : factors) {
        std::vector<uint32_t> dst(static_cast<size_t>(pitch) * 2 * f.fy, 99);
        replicate_pixels(src, 2, 2, f.fx, f.fy, dst.data(), pitch);
        for (int y = 0; y < 2 * f.fy; ++y) {
            for (int x = 0; x < pitch; ++x) {
                // Dividing by the factors leads back to the source: with 3 x 2, the pixel at x =
                // 5, y = 3 comes from column 1 of row 1, value 4. Columns past the picture must
                // keep the 99.
                const uint32_t want = x < 2 * f.fx ? src[(y / f.fy) * 2 + x / f.fx] : 99u;
                ASSERT_EQ(dst[static_cast<size_t>(y) * pitch + x], want)
                    << f.fx << "x" << f.fy << " at " << x << "," << y;
            }
        }
    }
}

// ---- the sharp scaler at the final size ----

// The definition: enlarge by the smallest whole factors that reach the
// target, then filter linearly (pixel centres aligned) down to it.
std::vector<uint32_t> enlarge_then_filter(const std::vector<uint32_t>& src, int w, int h, int dw, int dh) {
    // Rounds the factor up: 640 to 960 gives (960 + 639) / 640 = 2, so the filter never has to
    // enlarge.
    const int fx = (dw + w - 1) / w, fy = (dh + h - 1) / h;
    const int bw = w * fx, bh = h * fy;
    std::vector<uint32_t> big(static_cast<size_t>(bw) * bh);
    replicate_pixels(src.data(), w, h, fx, fy, big.data(), bw);
    std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y) {
        const double py = std::max(0.0, (y + 0.5) * bh / dh - 0.5);
        const int y0 = std::min(static_cast<int>(py), bh - 1), y1 = std::min(y0 + 1, bh - 1);
        const double wy = py - static_cast<int>(py);
        for (int x = 0; x < dw; ++x) {
            // For 640 to 960 the enlarged row has 1280 pixels. Output pixel 0 lands at 0.17,
            // between two copies of source pixel 0, and stays pure; pixel 1 lands at 1.5 and mixes
            // source pixels 0 and 1 equally. With a whole factor the position is an integer and
            // the weight 0.
            const double px = std::max(0.0, (x + 0.5) * bw / dw - 0.5);
            const int x0 = std::min(static_cast<int>(px), bw - 1), x1 = std::min(x0 + 1, bw - 1);
            const double wx = px - static_cast<int>(px);
            uint32_t pixel = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                // The three colour channels are blended separately, so that no carry runs from one
                // into the next.
                auto c = [&](int xx, int yy) { return (big[static_cast<size_t>(yy) * bw + xx] >> shift) & 255; };
                const double v =
                    (c(x0, y0) * (1 - wx) + c(x1, y0) * wx) * (1 - wy) + (c(x0, y1) * (1 - wx) + c(x1, y1) * wx) * wy;
                pixel |= static_cast<uint32_t>(v + 0.5) << shift;
            }
            out[static_cast<size_t>(y) * dw + x] = pixel;
        }
    }
    return out;
}

struct sharp_case {
    int w, h, dw, dh;
};
void PrintTo(const sharp_case& c, std::ostream* os) { *os << c.w << " x " << c.h << " to " << c.dw << " x " << c.dh; }

class sharp_scale_test : public testing::TestWithParam<sharp_case> {};

// Within the rounding of two 8-bit blends with weights in 1/256 steps, what
// enlarging and filtering gives; a whole factor is a pure enlargement.
TEST_P(sharp_scale_test, matches_enlarging_then_filtering) {
    const sharp_case c = GetParam();
    std::vector<uint32_t> src(static_cast<size_t>(c.w) * c.h);
    // Each channel follows its own pattern in x and y, so swapped channels, swapped axes or a
    // shift by one pixel change the result.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            src[static_cast<size_t>(y) * c.w + x] = 0xFF000000u | static_cast<uint32_t>((x * 53 + y * 7) & 255) << 16 |
                                                    static_cast<uint32_t>((x * 3 + y * 91) & 255) << 8 |
                                                    static_cast<uint32_t>((x ^ y) * 29 & 255);
    const int pitch = c.dw + 3;  // a pitch wider than the picture
    std::vector<uint32_t> got(static_cast<size_t>(pitch) * c.dh, 0x12345678u), rows;
    sharp_scale(src.data(), c.w, c.h, got.data(), c.dw, c.dh, pitch, rows);
    const std::vector<uint32_t> want = enlarge_then_filter(src, c.w, c.h, c.dw, c.dh);
    // Deviations are counted and checked once at the end, so a broken scaler gives one failure
    // rather than one per pixel.
    int off = 0;
    for (int y = 0; y < c.dh; ++y) {
        for (int x = 0; x < c.dw; ++x) {
            const uint32_t g = got[static_cast<size_t>(y) * pitch + x], e = want[static_cast<size_t>(y) * c.dw + x];
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((g >> shift) & 255) - static_cast<int>((e >> shift) & 255);
                if (d > 3 || d < -3) ++off;
            }
            // Of the listed sizes, this exact comparison applies to 320 x 200 to 960 x 600, the
            // one pair that divides evenly in both directions.
            if (c.dw % c.w == 0 && c.dh % c.h == 0 && g != e) ++off;  // whole factors: exact
        }
        EXPECT_EQ(got[static_cast<size_t>(y) * pitch + c.dw], 0x12345678u);  // nothing beyond the width
    }
    EXPECT_EQ(off, 0);
}

// Besides enlargements, the sizes include a reduction, a width that stays the same while the
// height grows, and a tiny picture with odd sizes, where the edges make up much of the result.
INSTANTIATE_TEST_SUITE_P(sizes, sharp_scale_test,
                         testing::Values(sharp_case{320, 200, 960, 600}, sharp_case{320, 200, 960, 720},
                                         sharp_case{640, 400, 960, 720}, sharp_case{640, 400, 1280, 960},
                                         sharp_case{320, 200, 1365, 1024}, sharp_case{640, 400, 320, 240},
                                         sharp_case{640, 400, 640, 480}, sharp_case{7, 5, 23, 17}),
                         [](const testing::TestParamInfo<sharp_case>& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) + "_to_" +
                                    std::to_string(info.param.dw) + "x" + std::to_string(info.param.dh);
                         });

}  // namespace
