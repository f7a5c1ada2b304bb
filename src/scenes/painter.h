#pragma once
// The painter: scene 6's small triangle renderer. A fixed list of flat
// triangles is rotated and moved, sorted far to near, projected and filled
// row by row into vga_buffer, either adding its colour to the pixels or
// writing it with two random low bits. No depth buffer, no clipping beyond a
// near-plane test and the frame's edges.

#include <cstdint>

struct painter_vertex {
    float x, y, z;
    float colour;  // an integer 0..255
};

constexpr int painter_max_triangles = 225;
constexpr int painter_max_vertices = 3 * painter_max_triangles;

extern painter_vertex painter_vertices[painter_max_vertices];
extern int16_t painter_vertex_count;
extern int16_t painter_blend;  // 1 additive, 0 noise-dithered

void painter_clear();
// Triangles past the list's 225 are dropped. Inline: scene 6 adds every
// triangle of its models a pass, and the page is built without link-time
// optimisation, where this was a call per triangle.
inline void painter_add(const float a[3], const float b[3], const float c[3], int32_t colour) {
    if (painter_vertex_count + 3 > painter_max_vertices) return;
    const float stored = static_cast<float>(colour & 0xFF);
    painter_vertex* v = painter_vertices + painter_vertex_count;
    v[0] = {a[0], a[1], a[2], stored};
    v[1] = {b[0], b[1], b[2], stored};
    v[2] = {c[0], c[1], c[2], stored};
    painter_vertex_count = static_cast<int16_t>(painter_vertex_count + 3);
}
void painter_prepare(const float view_offset[3], const float model_angles[3], const float model_offset[3],
                     const float view_angles[3]);
void painter_draw();

// The filling step on its own, on projected records (it rewrites them in
// place as it orders them by row).
void fill_triangle(painter_vertex& r0, painter_vertex& r1, painter_vertex& r2, int32_t colour);
void fill_span(float xa, float xb, float y, int32_t colour);

// Back to the program-start state: empty list, noise mode.
void painter_reset();
