#include "scenes/painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/convert.h"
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
constexpr float lower_limit_row = 200.0f;
constexpr float last_column = 319.0f;

struct angles {
    float ca, sa, cb, sb, cc, sc;
};

angles angles_of(const float a[3]) {
    return {static_cast<float>(std::cos(static_cast<double>(a[0]))), static_cast<float>(std::sin(static_cast<double>(a[0]))),
            static_cast<float>(std::cos(static_cast<double>(a[1]))), static_cast<float>(std::sin(static_cast<double>(a[1]))),
            static_cast<float>(std::cos(static_cast<double>(a[2]))), static_cast<float>(std::sin(static_cast<double>(a[2])))};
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

float slope(float to_x, float from_x, float to_y, float from_y) {
    return static_cast<float>((static_cast<double>(to_x) - from_x) / (static_cast<double>(to_y) - from_y));
}

// Runs down from the top vertex through the middle row inclusive.
void fill_upper(const painter_vertex& top, const painter_vertex& middle, const painter_vertex& split, int32_t colour) {
    const float slope_a = slope(middle.x, top.x, middle.y, top.y);
    const float slope_b = slope(split.x, top.x, split.y, top.y);
    float xa = top.x, xb = top.x, y = top.y;
    while (y <= middle.y) {
        if (y < 0 || y > last_row) return;
        fill_span(xa, xb, y, colour);
        xa = xa + slope_a;
        xb = xb + slope_b;
        y = y + 1;
    }
}

// Runs up from the bottom vertex to the row below the middle.
void fill_lower(const painter_vertex& middle, const painter_vertex& split, const painter_vertex& bottom, int32_t colour) {
    const float slope_a = slope(bottom.x, middle.x, bottom.y, middle.y);
    const float slope_b = slope(bottom.x, split.x, bottom.y, split.y);
    float xa = bottom.x, xb = bottom.x, y = bottom.y;
    while (y > middle.y) {
        if (y < 0 || y > lower_limit_row) return;
        fill_span(xa, xb, y, colour);
        xa = xa - slope_a;
        xb = xb - slope_b;
        y = y - 1;
    }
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

void painter_prepare(const float view_offset[3], const float model_angles[3], const float model_offset[3],
                     const float view_angles[3]) {
    const int32_t count = painter_vertex_count;
    const angles model = angles_of(model_angles);
    const angles view = angles_of(view_angles);
    // The coordinates in separate arrays while they are moved: the same
    // operations on every vertex, which the compiler then runs several
    // vertices at a time.
    static float xs[painter_max_vertices], ys[painter_max_vertices], zs[painter_max_vertices];
    for (int32_t i = 0; i < count; ++i) {
        xs[i] = painter_vertices[i].x;
        ys[i] = painter_vertices[i].y;
        zs[i] = painter_vertices[i].z;
    }
    for (int32_t i = 0; i < count; ++i) {
        painter_vertex v{xs[i], ys[i], zs[i], 0.0f};
        rotate(v, model);
        translate(v, model_offset);
        rotate(v, view);
        translate(v, view_offset);
        xs[i] = v.x;
        ys[i] = v.y;
        zs[i] = v.z;
    }
    for (int32_t i = 0; i < count; ++i) {
        painter_vertices[i].x = xs[i];
        painter_vertices[i].y = ys[i];
        painter_vertices[i].z = zs[i];
    }

    // Far triangles first. A key that is not a number sorts last so the
    // ordering stays strict; such a triangle fails the near test anyway.
    // Equal keys keep the model's order, so every standard library paints
    // the same picture (their sorts order ties differently).
    const int32_t triangles = count / 3;
    struct keyed {
        double key;
        int32_t index;
    };
    keyed order[painter_max_triangles];
    for (int32_t t = 0; t < triangles; ++t) {
        const painter_vertex* v = painter_vertices + 3 * t;
        double key = (static_cast<double>(v[0].z) + v[1].z + v[2].z) / 2;
        if (std::isnan(key)) key = -std::numeric_limits<double>::infinity();
        order[t] = {key, t};
    }
    std::sort(order, order + triangles, [](const keyed& a, const keyed& b) {
        return a.key > b.key || (a.key == b.key && a.index < b.index);
    });
    painter_vertex sorted[painter_max_vertices];
    for (int32_t t = 0; t < triangles; ++t)
        std::memcpy(sorted + 3 * t, painter_vertices + 3 * order[t].index, 3 * sizeof(painter_vertex));
    std::memcpy(painter_vertices, sorted, 3 * sizeof(painter_vertex) * static_cast<size_t>(triangles));

    for (int32_t i = 0; i < count; ++i) {
        painter_vertex& v = painter_vertices[i];
        const double d = static_cast<double>(v.z) * projection_depth / projection_divisor + 1;
        v.x = static_cast<float>(centre_x + projection_scale * (v.x / d));
        v.y = static_cast<float>(centre_y + projection_scale * (v.y / d));
    }
}

void painter_draw() {
    for (int32_t t = painter_vertex_count / 3 - 1; t >= 0; --t) {
        painter_vertex* v = painter_vertices + 3 * t;
        if (v[0].z > near_draw && v[1].z > near_draw && v[2].z > near_draw)
            fill_triangle(v[0], v[1], v[2], trunc_i32(v[0].colour) & 0xFF);
    }
}

void fill_triangle(painter_vertex& r0, painter_vertex& r1, painter_vertex& r2, int32_t colour) {
    if (r0.z < near_fill || r1.z < near_fill || r2.z < near_fill) return;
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

    painter_vertex split = r1;
    split.x = static_cast<float>(r0.x + (static_cast<double>(r1.y) - r0.y) / (static_cast<double>(r2.y) - r0.y) *
                                            (static_cast<double>(r2.x) - r0.x));
    split.y = r1.y;
    fill_upper(r0, r1, split, colour);
    fill_lower(r1, split, r2, colour);
}

void fill_span(float xa, float xb, float y, int32_t colour) {
    if (y < 0 || y > last_row) return;
    if ((xa < 0 && xb < 0) || (xa > last_column && xb > last_column)) return;
    const float left = xa > xb ? xb : xa;
    const float right = xa > xb ? xa : xb;
    // Columns left of the frame write nothing: start at the edge.
    const int32_t first = std::max<int32_t>(trunc_i32(left), 0);
    if (!(static_cast<double>(first) < right)) return;  // also a right end that is not a number
    // The span ends before `right` and at column 319 at the latest.
    int32_t end = 320;
    if (right <= 320.0f) {
        end = static_cast<int32_t>(right);  // right > first >= 0 here: truncation is floor
        if (static_cast<float>(end) < right) ++end;
    }
    uint8_t* row = vga_buffer + 320 * trunc_i32(y);
    if (painter_blend == 1) {
        const uint8_t add = static_cast<uint8_t>((colour >> 2) | colour);
        for (int32_t x = first; x < end; ++x) row[x] = static_cast<uint8_t>(row[x] + add);
    } else {
        if (end > first) ge_rand_noise_fill(row + first, end - first, static_cast<uint8_t>(colour));
    }
}

void painter_reset() {
    painter_vertex_count = 0;
    painter_blend = 0;
}
