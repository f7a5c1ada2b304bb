#include "host/scanout.h"

#include <algorithm>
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
    if (scanout_is_text(state)) scan_out_text(state, colours, phase, pixels, pitch);
    else scan_out_graphics(state, colours, pixels, pitch);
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
            std::memcpy(first + static_cast<ptrdiff_t>(r) * dst_pitch, first,
                        static_cast<size_t>(w) * fx * sizeof(uint32_t));
    }
}

namespace {

// Where output position i of n falls in a source of m, by way of the whole
// enlargement f = ceil(n / m): the first of the two source positions the
// linear filter blends and the second one's weight (0..256).
struct tap {
    int first;
    int weight;
};

std::vector<tap> sharp_taps(int m, int n) {
    std::vector<tap> taps(static_cast<size_t>(n));
    const int f = (n + m - 1) / m;
    const int64_t big = static_cast<int64_t>(m) * f;  // the enlarged size
    for (int i = 0; i < n; ++i) {
        // Centre of output pixel i in the enlarged picture, in 1/256ths:
        // (i + 0.5) * big / n - 0.5.
        const int64_t p = ((2 * i + 1) * big * 256 / n - 256) / 2;
        const int64_t whole = p < 0 ? 0 : p / 256;
        const int frac = p < 0 ? 0 : static_cast<int>(p % 256);
        const int64_t a = std::min<int64_t>(whole, big - 1), b = std::min<int64_t>(whole + 1, big - 1);
        const int sa = static_cast<int>(a / f), sb = static_cast<int>(b / f);
        taps[static_cast<size_t>(i)] = {sa, sa == sb ? 0 : frac};
    }
    return taps;
}

inline uint32_t blend(uint32_t a, uint32_t b, int w) {
    const uint32_t rb =
        ((a & 0xFF00FFu) * static_cast<uint32_t>(256 - w) + (b & 0xFF00FFu) * static_cast<uint32_t>(w)) >> 8;
    const uint32_t g =
        ((a & 0x00FF00u) * static_cast<uint32_t>(256 - w) + (b & 0x00FF00u) * static_cast<uint32_t>(w)) >> 8;
    return 0xFF000000u | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

}  // namespace

void sharp_scale(const uint32_t* src, int w, int h, uint32_t* dst, int dw, int dh, int dst_pitch,
                 std::vector<uint32_t>& rows) {
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return;
    const std::vector<tap> across = sharp_taps(w, dw), down = sharp_taps(h, dh);
    // Source rows at the output width, made as the output rows come to them
    // (they come in order), two kept: each output row is a copy of one or a
    // blend of two.
    rows.resize(static_cast<size_t>(2) * dw);
    int held[2] = {-1, -1};
    auto scaled_row = [&](int y) -> const uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == y) return rows.data() + static_cast<ptrdiff_t>(k) * dw;
        const int k = held[0] < held[1] ? 0 : 1;  // the older (lower) one goes
        const uint32_t* in = src + static_cast<ptrdiff_t>(y) * w;
        uint32_t* out = rows.data() + static_cast<ptrdiff_t>(k) * dw;
        for (int x = 0; x < dw; ++x) {
            const tap t = across[static_cast<size_t>(x)];
            out[x] = t.weight ? blend(in[t.first], in[t.first + 1], t.weight) : in[t.first];
        }
        held[k] = y;
        return out;
    };
    for (int y = 0; y < dh; ++y) {
        const tap t = down[static_cast<size_t>(y)];
        uint32_t* out = dst + static_cast<ptrdiff_t>(y) * dst_pitch;
        const uint32_t* a = scaled_row(t.first);
        if (!t.weight) {
            std::memcpy(out, a, static_cast<size_t>(dw) * sizeof(uint32_t));
        } else {
            const uint32_t* b = scaled_row(t.first + 1);
            a = scaled_row(t.first);  // still held: only the older row is ever replaced
            for (int x = 0; x < dw; ++x) out[x] = blend(a[x], b[x], t.weight);
        }
    }
}
