#pragma once
// Indexed pictures and 6-bit palettes, with the few drawing operations the
// generators need. A canvas may wrap horizontally: then every drawing lands
// modulo its tile period, so pictures that the show repeats side by side are
// seamless by construction.

#include <array>
#include <cstdint>
#include <vector>

struct rgb6 {
    uint8_t r = 0, g = 0, b = 0;  // 0..63, the VGA DAC's range
};

// 256 entries, 6-bit components; files store them times 4.
struct palette6 {
    std::array<rgb6, 256> entry{};
    void set(int index, int r, int g, int b);
    // Entries first..last (inclusive) blend linearly from `from` to `to`.
    void ramp(int first, int last, rgb6 from, rgb6 to);
};

rgb6 make_rgb6(int r, int g, int b);
rgb6 mix_rgb6(rgb6 a, rgb6 b, int t, int range);

struct canvas {
    int width = 0;
    int height = 0;
    // 0: no wrap. Otherwise x is taken modulo `wrap_period`, and the image
    // columns c and c + wrap_period hold the same pixel wherever both exist.
    int wrap_period = 0;
    std::vector<uint8_t> pixels;

    canvas(int w, int h, uint8_t fill = 0, int period = 0);
    uint8_t get(int x, int y) const;  // outside: 0 (wrapping honoured)
    void put(int x, int y, uint8_t colour);
    void fill(uint8_t colour);
    // [x0, x1) x [y0, y1)
    void fill_rect(int x0, int y0, int x1, int y1, uint8_t colour);
    void hline(int x0, int x1, int y, uint8_t colour);  // [x0, x1)
    void vline(int x, int y0, int y1, uint8_t colour);  // [y0, y1)
    void line(int x0, int y0, int x1, int y1, uint8_t colour);
    // Discs and ellipses by their centre and radii, pixel centres inside.
    void fill_ellipse(int cx, int cy, int rx, int ry, uint8_t colour);
    void fill_circle(int cx, int cy, int r, uint8_t colour) { fill_ellipse(cx, cy, r, r, colour); }
    // Polygon in 1/16-pixel units; pixel centres inside (even-odd rule).
    void fill_polygon16(const std::vector<std::array<int, 2>>& points, uint8_t colour);
    void fill_polygon(const std::vector<std::array<int, 2>>& points, uint8_t colour);
    // Copies every pixel of `src` that is not `transparent` to (x, y).
    void blit(const canvas& src, int x, int y, int transparent);
    // Replaces every pixel equal to `from` in the rectangle by `to`.
    void replace(int x0, int y0, int x1, int y1, uint8_t from, uint8_t to);
};
