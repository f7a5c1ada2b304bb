#pragma once
// Turns the simulated VGA into true-colour pixels the way a VGA and its
// monitor show it: mode 13h as 320 x 200 indices through the colour table,
// text modes as 640 x 400 pixels of 8 x 8 glyphs (8 x 16 cells, each glyph
// row doubled, for 25 rows), with the attribute colours going through the
// colour table and attribute bit 7 blinking the character.

#include <cstdint>
#include <vector>

#include "platform/vga.h"

constexpr int text_pixel_width = text_columns * 8;  // 640
constexpr int text_pixel_height = 400;

// A 6-bit DAC component as the 8-bit level the monitor shows.
constexpr uint8_t widen_dac_component(uint8_t v) { return static_cast<uint8_t>(((v & 63) << 2) | ((v & 63) >> 4)); }

// The attribute controller's default palette: text colour c is shown by DAC
// entry text_colour_dac_entry[c] (colour 6 is brown through entry 20, the
// bright colours live at 56..63).
constexpr uint8_t text_colour_dac_entry[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// 0xFFRRGGBB for each of the 256 entries.
void dac_to_argb(const uint8_t dac[768], uint32_t argb[256]);

// Character blink and cursor blink as a VGA derives them from its refresh
// count: characters with attribute bit 7 are visible for 16 refreshes and
// hidden for 16, the cursor is on for 8 refreshes and off for 8.
constexpr bool character_blink_visible(uint64_t refresh) { return (refresh / 16) % 2 == 0; }
constexpr bool cursor_blink_visible(uint64_t refresh) { return (refresh / 8) % 2 == 0; }

struct scanout_phase {
    bool blink_visible = true;  // attribute-bit-7 characters drawn
    bool show_cursor = false;   // a text cursor is wanted and in its on phase
};

struct scanout_size {
    int width;
    int height;
};

// 320 x 200 for mode 13h, 640 x 400 for text.
scanout_size scanout_dimensions(const vga_state& state);
bool scanout_is_text(const vga_state& state);

// Writes scanout_dimensions(state) pixels; pitch is in pixels.
void scan_out(const vga_state& state, scanout_phase phase, uint32_t* pixels, int pitch);

// Enlarges a w x h picture by whole factors, each pixel becoming an
// fx x fy block (the sharp scaler's first step); dst_pitch is in pixels.
void replicate_pixels(const uint32_t* src, int w, int h, int fx, int fy, uint32_t* dst, int dst_pitch);

// The sharp scaler done whole on the processor, for renderers that would
// otherwise filter on the processor anyway (SDL's software renderer): the
// w x h picture as if enlarged by the smallest whole factors that reach
// dw x dh and then filtered linearly down to it, written straight at the
// final size. Each output pixel is a source pixel, or near the edge of two
// a blend of those two. `rows` is working memory (two rows of dw).
void sharp_scale(const uint32_t* src, int w, int h, uint32_t* dst, int dw, int dh, int dst_pitch,
                 std::vector<uint32_t>& rows);
