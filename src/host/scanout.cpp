#include "host/scanout.h"

#include <cstddef>
#include <cstring>

#include "host/cp437_font.h"

void dac_to_argb(const uint8_t dac[768], uint32_t argb[256]) {
    for (int i = 0; i < 256; ++i) {
        argb[i] = 0xFF000000u | (uint32_t{widen_dac_component(dac[i * 3])} << 16) |
                  (uint32_t{widen_dac_component(dac[i * 3 + 1])} << 8) | widen_dac_component(dac[i * 3 + 2]);
    }
}

bool scanout_is_text(const vga_state& state) { return state.mode != 0x13; }

scanout_size scanout_dimensions(const vga_state& state) {
    if (scanout_is_text(state)) return {text_pixel_width, text_pixel_height};
    return {vga_width, vga_height};
}

namespace {

void scan_out_graphics(const vga_state& state, const uint32_t colours[256], uint32_t* pixels, int pitch) {
    for (int y = 0; y < vga_height; ++y) {
        const uint8_t* src = state.graphics + y * vga_width;
        uint32_t* dst = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < vga_width; ++x) dst[x] = colours[src[x]];
    }
}

void scan_out_text(const vga_state& state, const uint32_t colours[256], scanout_phase phase, uint32_t* pixels,
                   int pitch) {
    const int rows = state.text_rows == 50 ? 50 : 25;
    const int cell_height = text_pixel_height / rows;  // 8 or 16
    // The BIOS cursor sits on the cell's last scan lines but one and two
    // (6..7 of 8, 13..14 of 16).
    const int cursor_first = cell_height == 8 ? 6 : 13;
    const int cursor_last = cell_height == 8 ? 7 : 14;
    const bool cursor = phase.show_cursor && state.cursor_row < rows && state.cursor_col < text_columns;

    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < text_columns; ++col) {
            const int cell = (row * text_columns + col) * 2;
            const uint8_t code = state.text[cell];
            const uint8_t attribute = state.text[cell + 1];
            // With blinking enabled (the VGA's default) bit 7 selects blink,
            // so only eight background colours remain.
            const uint32_t background = colours[text_colour_dac_entry[(attribute >> 4) & 7]];
            const uint32_t ink = colours[text_colour_dac_entry[attribute & 15]];
            const bool hidden = (attribute & 0x80) && !phase.blink_visible;
            const bool cursor_here = cursor && row == state.cursor_row && col == state.cursor_col;
            for (int y = 0; y < cell_height; ++y) {
                uint8_t bits = hidden ? 0 : cp437_font[code][y * 8 / cell_height];
                // The cursor is drawn in the cell's ink, blinking or not.
                if (cursor_here && y >= cursor_first && y <= cursor_last) bits = 0xFF;
                uint32_t* dst = pixels + static_cast<ptrdiff_t>(row * cell_height + y) * pitch + col * 8;
                for (int x = 0; x < 8; ++x) dst[x] = (bits & (0x80 >> x)) ? ink : background;
            }
        }
    }
}

}  // namespace

void scan_out(const vga_state& state, scanout_phase phase, uint32_t* pixels, int pitch) {
    uint32_t colours[256];
    dac_to_argb(state.dac, colours);
    if (scanout_is_text(state))
        scan_out_text(state, colours, phase, pixels, pitch);
    else
        scan_out_graphics(state, colours, pixels, pitch);
}

void replicate_pixels(const uint32_t* src, int w, int h, int fx, int fy, uint32_t* dst, int dst_pitch) {
    if (fx < 1 || fy < 1) return;
    for (int y = 0; y < h; ++y) {
        const uint32_t* in = src + static_cast<ptrdiff_t>(y) * w;
        uint32_t* first = dst + static_cast<ptrdiff_t>(y) * fy * dst_pitch;
        if (fx == 1) {
            std::memcpy(first, in, static_cast<size_t>(w) * sizeof(uint32_t));
        } else {
            uint32_t* out = first;
            for (int x = 0; x < w; ++x)
                for (int i = 0; i < fx; ++i) *out++ = in[x];
        }
        for (int r = 1; r < fy; ++r)
            std::memcpy(first + static_cast<ptrdiff_t>(r) * dst_pitch, first, static_cast<size_t>(w) * fx * sizeof(uint32_t));
    }
}
