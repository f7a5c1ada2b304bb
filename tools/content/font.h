#pragma once
// The generators' own 5 x 7 bitmap font (capitals, small letters, digits and
// a little punctuation), drawn at any whole-pixel scale.

#include <string_view>

#include "canvas.h"

constexpr int glyph_columns = 5;
constexpr int glyph_rows = 7;

// True when the font has a glyph for `c` (space always counts).
bool font_has(char c);
// Cell (column, row) of glyph `c` is set; false for unknown characters.
bool glyph_cell(char c, int column, int row);
// Advance of one character in font cells (glyph plus one cell of spacing).
constexpr int glyph_advance = glyph_columns + 1;
// Width in pixels of `text` at `scale` (no trailing spacing).
int text_width(std::string_view text, int scale);

// Draws `text` with its top-left corner at (x, y); each font cell becomes a
// scale_x x scale_y block. Characters without a glyph are a generator bug:
// it stops with a message rather than leave a gap.
void draw_text(canvas& target, int x, int y, std::string_view text, int scale_x, int scale_y, uint8_t colour);
// The same with one colour per pixel row of the text (row 0 at the top).
void draw_text_rows(canvas& target, int x, int y, std::string_view text, int scale_x, int scale_y,
                    const uint8_t* row_colours);
