#include "scenes/painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "common/convert.h"
#include "common/hot.h"
#include "common/rng.h"
#include "state/show_state.h"

painter_vertex painter_vertices[painter_max_vertices];
int16_t painter_vertex_count = 0;
int16_t painter_blend = 0;

namespace {

constexpr float near_draw = 0.1f;
constexpr float near_fill = 0.2f;
constexpr float projection_depth = 90.0f;
constexpr float projection_divisor = 180.0f;
constexpr float projection_scale = 160.0f;
constexpr float centre_x = 160.0f;
constexpr float centre_y = 100.0f;
constexpr float last_row = 199.0f;
constexpr float last_column = 319.0f;

struct angles {
    float ca, sa, cb, sb, cc, sc;
};

angles angles_of(const float a[3]) {
    return {static_cast<float>(std::cos(static_cast<double>(a[0]))),
            static_cast<float>(std::sin(static_cast<double>(a[0]))),
            static_cast<float>(std::cos(static_cast<double>(a[1]))),
            static_cast<float>(std::sin(static_cast<double>(a[1]))),
            static_cast<float>(std::cos(static_cast<double>(a[2]))),
            static_cast<float>(std::sin(static_cast<double>(a[2])))};
}

// Three plane rotations, each result stored as a float.
void rotate(painter_vertex& v, const angles& r) {
    const double x0 = v.x, z0 = v.z;
    v.x = static_cast<float>(x0 * r.ca - z0 * r.sa);
    v.z = static_cast<float>(z0 * r.ca + x0 * r.sa);
    const double y1 = v.y, z1 = v.z;
    v.y = static_cast<float>(y1 * r.cb - z1 * r.sb);
    v.z = static_cast<float>(y1 * r.sb + z1 * r.cb);
    const double x2 = v.x, y2 = v.y;
    v.x = static_cast<float>(x2 * r.cc - y2 * r.sc);
    v.y = static_cast<float>(y2 * r.cc + x2 * r.sc);
}

void translate(painter_vertex& v, const float o[3]) {
    v.x = v.x + o[0];
    v.y = v.y + o[1];
    v.z = v.z + o[2];
}

// The four edge slopes of a triangle, each (to_x - from_x) / (to_y - from_y)
// in double rounded to float, computed together: the divisions are the
// triangle's set-up cost and run side by side in vector lanes.
typedef double f64x4 __attribute__((vector_size(32)));
typedef float f32x4 __attribute__((vector_size(16)));

typedef uint8_t u8x16 __attribute__((vector_size(16)));

// All ones in the first `count` bytes (0 <= count <= 16).
inline u8x16 span_mask(int32_t count) {
    const u8x16 lanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return reinterpret_cast<u8x16>(lanes < static_cast<uint8_t>(count));
}

// The near-plane and frame tests of fill_span for a row the callers already
// hold inside the frame (y an integer in 0..199).
inline void span_in_row(float xa, float xb, int32_t y, int32_t colour) {
    if ((xa < 0 && xb < 0) || (xa > last_column && xb > last_column)) return;
    const float left = xa > xb ? xb : xa;
    const float right = xa > xb ? xa : xb;
    // Columns left of the frame write nothing: start at the edge. A left end
    // out of the 32-bit range (or not a number) starts there as well.
#if defined(__SSE2__)
    const int32_t first = std::max<int32_t>(_mm_cvttss_si32(_mm_set_ss(left)), 0);
#else
    const int32_t first = std::max<int32_t>(trunc_i32(left), 0);
#endif
    if (!(static_cast<double>(first) < right)) return;  // also a right end that is not a number
    // The span ends before `right` and at column 319 at the latest.
    int32_t end = 320;
    if (right <= 320.0f) {
        end = static_cast<int32_t>(right);  // right > first >= 0 here: truncation is floor
        if (static_cast<float>(end) < right) ++end;
    }
    const int32_t at = 320 * y + first;
    const int32_t count = end - first;
    uint8_t* span = vga_buffer + at;
    // Most spans are a few pixels long: one 16-byte block under a mask
    // instead of a loop whose length the processor cannot predict. The
    // block rewrites the bytes past the span with their own values, so it
    // is used only where all 16 lie inside the frame.
    const bool block = count <= 16 && at <= frame_bytes - 16;
    if (painter_blend == 1) {
        const uint8_t add = static_cast<uint8_t>((colour >> 2) | colour);
        if (block) {
            u8x16 pixels;
            std::memcpy(&pixels, span, sizeof pixels);
            pixels += span_mask(count) & add;
            std::memcpy(span, &pixels, sizeof pixels);
        } else {
            for (int32_t x = 0; x < count; ++x) span[x] = static_cast<uint8_t>(span[x] + add);
        }
    } else if (block) {
        uint8_t noise[ge_noise_block];
        ge_rand_noise_block(noise, count, static_cast<uint8_t>(colour));
        u8x16 pixels, dither;
        std::memcpy(&pixels, span, sizeof pixels);
        std::memcpy(&dither, noise, sizeof dither);
        const u8x16 mask = span_mask(count);
        pixels = (dither & mask) | (pixels & ~mask);
        std::memcpy(span, &pixels, sizeof pixels);
    } else {
        if (count > 0) ge_rand_noise_fill(span, count, static_cast<uint8_t>(colour));
    }
}

// A triangle ready to fill: its rows, the x where its halves start and the
// four edge slopes.
struct triangle_rows {
    float top_x, bottom_x;
    int32_t top_row, middle_row, bottom_row;
    f32x4 slopes;
    int32_t colour;
};

// Orders the corners top to bottom (ties as the painter always took them),
// rewrites the records in place with their x and whole-row y, and computes
// the split and the slopes in double. False for a corner too near.
inline bool set_up(painter_vertex& r0, painter_vertex& r1, painter_vertex& r2, int32_t colour, triangle_rows& out) {
    if (r0.z < near_fill || r1.z < near_fill || r2.z < near_fill) return false;
    const painter_vertex *top, *middle, *bottom;
    if (r2.y > r1.y && r2.y > r0.y) {
        bottom = &r2;
        middle = r1.y > r0.y ? &r1 : &r0;
        top = middle == &r1 ? &r0 : &r1;
    } else if (r1.y > r0.y && r1.y > r2.y) {
        bottom = &r1;
        middle = r2.y > r0.y ? &r2 : &r0;
        top = middle == &r2 ? &r0 : &r2;
    } else {
        bottom = &r0;
        middle = r2.y > r1.y ? &r2 : &r1;
        top = middle == &r2 ? &r1 : &r2;
    }
    const float top_x = top->x, top_y = top->y;
    const float middle_x = middle->x, middle_y = middle->y;
    const float bottom_x = bottom->x, bottom_y = bottom->y;
    r0.x = top_x;
    r0.y = trunc_i16(top_y);
    r1.x = middle_x;
    r1.y = trunc_i16(middle_y);
    r2.x = bottom_x;
    r2.y = trunc_i16(bottom_y);

    const float split_x =
        static_cast<float>(r0.x + (static_cast<double>(r1.y) - r0.y) / (static_cast<double>(r2.y) - r0.y) *
                                      (static_cast<double>(r2.x) - r0.x));
    const f64x4 to_x = {r1.x, split_x, r2.x, r2.x};
    const f64x4 from_x = {r0.x, r0.x, r1.x, split_x};
    const f64x4 to_y = {r1.y, r1.y, r2.y, r2.y};
    const f64x4 from_y = {r0.y, r0.y, r1.y, r1.y};
    out.slopes = __builtin_convertvector((to_x - from_x) / (to_y - from_y), f32x4);
    out.top_x = r0.x;
    out.bottom_x = r2.x;
    out.top_row = static_cast<int32_t>(r0.y);
    out.middle_row = static_cast<int32_t>(r1.y);
    out.bottom_row = static_cast<int32_t>(r2.y);
    out.colour = colour;
    return true;
}

// Rows from the top vertex down through the middle row inclusive, then from
// the bottom vertex up to the row below the middle. Each half stops at the
// first row outside the frame (the lower half's row 200 is passed over but
// not drawn).
inline void fill_rows(const triangle_rows& tr) {
    const f32x4 slopes = tr.slopes;
    if (tr.top_row >= 0 && tr.top_row <= 199) {
        float xa = tr.top_x, xb = tr.top_x;
        const int32_t last = std::min<int32_t>(tr.middle_row, 199);
        for (int32_t y = tr.top_row; y <= last; ++y) {
            span_in_row(xa, xb, y, tr.colour);
            xa = xa + slopes[0];
            xb = xb + slopes[1];
        }
    }
    if (tr.bottom_row >= 0 && tr.bottom_row <= 200) {
        float xa = tr.bottom_x, xb = tr.bottom_x;
        int32_t y = tr.bottom_row;
        if (y == 200 && y > tr.middle_row) {
            xa = xa - slopes[2];
            xb = xb - slopes[3];
            --y;
        }
        const int32_t last = std::max<int32_t>(tr.middle_row + 1, 0);
        for (; y >= last; --y) {
            span_in_row(xa, xb, y, tr.colour);
            xa = xa - slopes[2];
            xb = xb - slopes[3];
        }
    }
}

// Far triangles first, equal keys in the model's order. The keys are mapped
// to integers that order as the keys do, far first (a key that is not a
// number sorts last, as the nearest possible; the two zeros are one key).
uint64_t far_first(double key) {
    if (std::isnan(key)) key = -std::numeric_limits<double>::infinity();
    if (key == 0) key = 0;
    uint64_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    const uint64_t ascending = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    return ~ascending;
}

// A key is half the sum of three floats, which leaves the low bits of its
// double clear unless the depths are far apart. While the lowest 8 are
// clear in every key, the triangle's place in the list goes there: the
// numbers are then distinct and order exactly as (key, place) does, and one
// pass into buckets by their high bits leaves an insertion sort little to do.
constexpr uint64_t place_bits = 0xFF;
static_assert(painter_max_triangles <= 256);

void sort_distinct(uint64_t* c, int32_t n) {
    uint64_t lo = c[0], hi = c[0];
    for (int32_t t = 1; t < n; ++t) {
        lo = std::min(lo, c[t]);
        hi = std::max(hi, c[t]);
    }
    int shift = 0;
    while (((hi - lo) >> shift) > 255) ++shift;
    int32_t starts[257] = {};
    for (int32_t t = 0; t < n; ++t) ++starts[((c[t] - lo) >> shift) + 1];
    for (int b = 0; b < 256; ++b) starts[b + 1] += starts[b];
    uint64_t bucketed[painter_max_triangles];
    for (int32_t t = 0; t < n; ++t) bucketed[starts[(c[t] - lo) >> shift]++] = c[t];
    for (int32_t t = 0; t < n; ++t) {
        const uint64_t v = bucketed[t];
        int32_t k = t;
        for (; k > 0 && c[k - 1] > v; --k) c[k] = c[k - 1];
        c[k] = v;
    }
}

// Otherwise a stable merge sort on (key, place), picking without branches.
struct keyed {
    uint64_t key;
    int32_t index;
};

keyed* sort_far_first(keyed* order, keyed* spare, int32_t n) {
    keyed* from = order;
    keyed* to = spare;
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                const bool right = from[j].key < from[i].key;
                to[k++] = from[right ? j : i];
                i += !right;
                j += right;
            }
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    return from;
}

// Fills `places` with the list places of the triangles, far first.
void order_far_first(const uint64_t* keys, int32_t n, int32_t* places) {
    if (n <= 0) return;
    // The mapping keeps a double's low bits or inverts them all.
    bool clear = true;
    for (int32_t t = 0; t < n; ++t) {
        const uint64_t low = keys[t] & place_bits;
        clear &= low == 0 || low == place_bits;
    }
    if (clear) {
        uint64_t c[painter_max_triangles];
        for (int32_t t = 0; t < n; ++t) c[t] = (keys[t] & ~place_bits) | static_cast<uint64_t>(t);
        sort_distinct(c, n);
        for (int32_t t = 0; t < n; ++t) places[t] = static_cast<int32_t>(c[t] & place_bits);
        return;
    }
    keyed order[painter_max_triangles], spare[painter_max_triangles];
    for (int32_t t = 0; t < n; ++t) order[t] = {keys[t], t};
    const keyed* sorted = sort_far_first(order, spare, n);
    for (int32_t t = 0; t < n; ++t) places[t] = sorted[t].index;
}

}  // namespace

void painter_clear() { painter_vertex_count = 0; }

void painter_add(const float a[3], const float b[3], const float c[3], int32_t colour) {
    if (painter_vertex_count + 3 > painter_max_vertices) return;
    const float stored = static_cast<float>(colour & 0xFF);
    painter_vertex* v = painter_vertices + painter_vertex_count;
    v[0] = {a[0], a[1], a[2], stored};
    v[1] = {b[0], b[1], b[2], stored};
    v[2] = {c[0], c[1], c[2], stored};
    painter_vertex_count = static_cast<int16_t>(painter_vertex_count + 3);
}

GE_HOT void painter_prepare(const float view_offset[3], const float model_angles[3], const float model_offset[3],
                            const float view_angles[3]) {
    const int32_t count = painter_vertex_count;
    const angles model = angles_of(model_angles);
    const angles view = angles_of(view_angles);
    // The coordinates in separate arrays while they are moved and projected:
    // the same operations on every vertex, which the compiler then runs
    // several vertices at a time. A vertex's projection needs only its own
    // depth, so it is done before the triangles are put in order.
    static float xs[painter_max_vertices], ys[painter_max_vertices], zs[painter_max_vertices],
        colours[painter_max_vertices];
    for (int32_t i = 0; i < count; ++i) {
        xs[i] = painter_vertices[i].x;
        ys[i] = painter_vertices[i].y;
        zs[i] = painter_vertices[i].z;
        colours[i] = painter_vertices[i].colour;
    }
    for (int32_t i = 0; i < count; ++i) {
        painter_vertex v{xs[i], ys[i], zs[i], 0.0f};
        rotate(v, model);
        translate(v, model_offset);
        rotate(v, view);
        translate(v, view_offset);
        const double d = static_cast<double>(v.z) * projection_depth / projection_divisor + 1;
        xs[i] = static_cast<float>(centre_x + projection_scale * (v.x / d));
        ys[i] = static_cast<float>(centre_y + projection_scale * (v.y / d));
        zs[i] = v.z;
    }

    const int32_t triangles = count / 3;
    uint64_t keys[painter_max_triangles];
    for (int32_t t = 0; t < triangles; ++t)
        keys[t] = far_first((static_cast<double>(zs[3 * t]) + zs[3 * t + 1] + zs[3 * t + 2]) / 2);
    int32_t places[painter_max_triangles];
    order_far_first(keys, triangles, places);
    for (int32_t t = 0; t < triangles; ++t) {
        const int32_t from = 3 * places[t];
        for (int32_t k = 0; k < 3; ++k)
            painter_vertices[3 * t + k] = {xs[from + k], ys[from + k], zs[from + k], colours[from + k]};
    }
    for (int32_t i = 3 * triangles; i < count; ++i) painter_vertices[i] = {xs[i], ys[i], zs[i], colours[i]};
}

// Every triangle is set up before any is filled: the set-up's divisions
// then overlap from one triangle to the next instead of each fill waiting
// for its own. Filling touches neither the records nor the set-ups.
GE_HOT void painter_draw() {
    triangle_rows rows[painter_max_triangles];
    int32_t ready = 0;
    for (int32_t t = painter_vertex_count / 3 - 1; t >= 0; --t) {
        painter_vertex* v = painter_vertices + 3 * t;
        if (v[0].z > near_draw && v[1].z > near_draw && v[2].z > near_draw)
            ready += set_up(v[0], v[1], v[2], trunc_i32(v[0].colour) & 0xFF, rows[ready]);
    }
    for (int32_t i = 0; i < ready; ++i) fill_rows(rows[i]);
}

void fill_triangle(painter_vertex& r0, painter_vertex& r1, painter_vertex& r2, int32_t colour) {
    triangle_rows rows;
    if (set_up(r0, r1, r2, colour, rows)) fill_rows(rows);
}

void fill_span(float xa, float xb, float y, int32_t colour) {
    if (y < 0 || y > last_row) return;
    span_in_row(xa, xb, trunc_i32(y), colour);
}

void painter_reset() {
    painter_vertex_count = 0;
    painter_blend = 0;
}
