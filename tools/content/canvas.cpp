/*
 * Draws on pictures of palette indices and builds the 6-bit colours behind them. Filled shapes are
 * cut into horizontal spans that go to hline, which hands each pixel to put; put does the clipping
 * and keeps wrapped columns alike, so the shape code may pass coordinates outside the picture.
 * fill and replace write the pixel store directly instead. Blended colours pass through make_rgb6,
 * which holds each component to 0..63.
 */
#include "canvas.h"

#include <algorithm>
#include <cstdlib>

#include "fixed_math.h"

rgb6 make_rgb6(int r, int g, int b) {
    // Clamping comes before the narrowing cast; otherwise 256 would turn into 0 instead of 63.
    auto clamp6 = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 63 ? 63 : v); };
    return rgb6{clamp6(r), clamp6(g), clamp6(b)};
}

rgb6 mix_rgb6(rgb6 a, rgb6 b, int t, int range) {
    return make_rgb6(mix(a.r, b.r, t, range), mix(a.g, b.g, t, range), mix(a.b, b.b, t, range));
}

void palette6::set(int index, int r, int g, int b) { entry[static_cast<size_t>(index & 255)] = make_rgb6(r, g, b); }

void palette6::ramp(int first, int last, rgb6 from, rgb6 to) {
    int span = last - first;
    for (int i = first; i <= last; ++i) {
        // A one-entry ramp has no range to blend over, so it takes `from`. Indices wrap at 256, as
        // in set.
        entry[static_cast<size_t>(i & 255)] = span == 0 ? from : mix_rgb6(from, to, i - first, span);
    }
}

canvas::canvas(int w, int h, uint8_t fill_colour, int period)
    : width(w), height(h), wrap_period(period), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill_colour) {}

uint8_t canvas::get(int x, int y) const {
    if (y < 0 || y >= height) return 0;
    if (wrap_period > 0) {
        x %= wrap_period;
        // The remainder keeps the sign of x: with period 240, x = -5 stays -5 and becomes 235
        // here.
        if (x < 0) x += wrap_period;
    }
    if (x < 0 || x >= width) return 0;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

void canvas::put(int x, int y, uint8_t colour) {
    if (y < 0 || y >= height) return;
    if (wrap_period > 0) {
        x %= wrap_period;
        if (x < 0) x += wrap_period;
        // Writes every copy of the column. With width 272 and period 240, x = 5 sets columns 5 and
        // 245, while x = 100 sets only itself.
        for (int c = x; c < width; c += wrap_period) {
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(c)] = colour;
        }
        return;
    }
    if (x < 0 || x >= width) return;
    pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = colour;
}

void canvas::fill(uint8_t colour) { std::fill(pixels.begin(), pixels.end(), colour); }

void canvas::fill_rect(int x0, int y0, int x1, int y1, uint8_t colour) {
    for (int y = y0; y < y1; ++y) hline(x0, x1, y, colour);
}

void canvas::hline(int x0, int x1, int y, uint8_t colour) {
    // Only an unwrapped span may be clipped to the picture, since on a wrapped canvas columns
    // outside it still land somewhere. There, anything longer than one period would just repaint
    // the same columns.
    if (wrap_period == 0) {
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width);
    } else if (x1 - x0 > wrap_period) {
        x1 = x0 + wrap_period;
    }
    for (int x = x0; x < x1; ++x) put(x, y, colour);
}

void canvas::vline(int x, int y0, int y1, uint8_t colour) {
    for (int y = y0; y < y1; ++y) put(x, y, colour);
}

void canvas::line(int x0, int y0, int x1, int y1, uint8_t colour) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        put(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use the error from before either step, so one pass can move diagonally. From
        // (0,0) to (3,1) this gives (0,0), (1,0), (2,1), (3,1).
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void canvas::fill_ellipse(int cx, int cy, int rx, int ry, uint8_t colour) {
    if (rx <= 0 || ry <= 0) return;
    // Pixel centre (x, y) is inside when (dx/rx)^2 + (dy/ry)^2 <= 1, tested
    // in integers with the radii in half pixels to match pixel centres.
    int64_t rx2 = static_cast<int64_t>(rx) * rx, ry2 = static_cast<int64_t>(ry) * ry;
    for (int dy = -ry; dy <= ry; ++dy) {
        // Never negative, because |dy| stays within ry. With rx = 3 and ry = 2, row 0 gives 36 / 4
        // = 9 and half = 3, so seven pixels; row 2 gives 0, a single pixel.
        int64_t rest = rx2 * ry2 - rx2 * dy * dy;  // ry2 * dx^2 <= rest
        int half = static_cast<int>(isqrt(static_cast<uint64_t>(rest / ry2)));
        hline(cx - half, cx + half + 1, cy + dy, colour);
    }
}

void canvas::fill_polygon16(const std::vector<std::array<int, 2>>& points, uint8_t colour) {
    if (points.size() < 3) return;
    int ymin = points[0][1], ymax = points[0][1];
    for (const auto& p : points) {
        ymin = std::min(ymin, p[1]);
        ymax = std::max(ymax, p[1]);
    }
    std::vector<int> crossings;
    // Division truncates toward zero, so the extra row at each end covers negative coordinates;
    // rows beyond the shape find no crossings.
    for (int y = ymin / 16 - 1; y <= ymax / 16 + 1; ++y) {
        int yc = y * 16 + 8;  // pixel centre
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % points.size()];
            // Each edge owns its upper end but not its lower one, so a vertex exactly on yc isn't
            // counted twice. Horizontal edges never pass, which keeps the divisor below non-zero.
            if ((a[1] <= yc && b[1] > yc) || (b[1] <= yc && a[1] > yc)) {
                int64_t x = a[0] + mul_div_round(b[0] - a[0], yc - a[1], b[1] - a[1]);
                crossings.push_back(static_cast<int>(x));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // columns whose centre (16x + 8) lies in [c0, c1)
            int x0 = (crossings[i] - 8 + 15) >> 4;
            // Adding 15 before the shift rounds up. Crossings 8 and 40 give columns 0 and 1;
            // column 2, centred on 40, is left out.
            int x1 = (crossings[i + 1] - 8 + 15) >> 4;
            hline(x0, x1, y, colour);
        }
    }
}

void canvas::fill_polygon(const std::vector<std::array<int, 2>>& points, uint8_t colour) {
    std::vector<std::array<int, 2>> scaled;
    scaled.reserve(points.size());
    // Whole coordinates become pixel centres, so a square from (0,0) to (2,2) fills 2 x 2 pixels,
    // without its right and bottom edges.
    for (const auto& p : points) scaled.push_back({p[0] * 16 + 8, p[1] * 16 + 8});
    fill_polygon16(scaled, colour);
}

// `transparent` is an int, so a value outside 0..255, such as -1, copies every pixel.
void canvas::blit(const canvas& src, int x, int y, int transparent) {
    for (int sy = 0; sy < src.height; ++sy) {
        for (int sx = 0; sx < src.width; ++sx) {
            uint8_t c = src.pixels[static_cast<size_t>(sy) * static_cast<size_t>(src.width) + static_cast<size_t>(sx)];
            if (c != transparent) put(x + sx, y + sy, c);
        }
    }
}

// The rectangle is clipped, not wrapped: on a wrapped canvas it must take in both copies of a
// column to keep them equal.
void canvas::replace(int x0, int y0, int x1, int y1, uint8_t from, uint8_t to) {
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            uint8_t& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            if (p == from) p = to;
        }
    }
}
