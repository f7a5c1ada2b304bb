// The eight rasterizer variants, their two dispatch tables, points and the
// polygon driver.

#include "mgl/scantmpl.h"

#include "common/memory.h"
#include "mgl/raster.h"

raster_module raster;
raster_polygon_tap_fn raster_polygon_tap = nullptr;

namespace {

// The edges of a polygon, then its rows ymin .. ymax - 1.
template <bool Texture, bool Smooth, bool Depth>
GE_HOT void fill_polygon(const mgl_vtx* v, int16_t count, int32_t ymin, int32_t ymax) {
    for (int16_t i = 0; i < count; ++i) scan_edge<Texture, Smooth, Depth>(v[i], v[i + 1 < count ? i + 1 : 0]);
    uint8_t* const buffer = raster.target->color_buffer;
    const int32_t width = raster.target->width;
    for (int32_t y = ymin; y < ymax; ++y)
        scan_span<Texture, Smooth, Depth>(static_cast<int16_t>(y), buffer + y * width);
}

using polygon_fn = void (*)(const mgl_vtx*, int16_t, int32_t, int32_t);

// Indexed by 4 x texture + 2 x smooth + 1 x depth.
constexpr polygon_fn polygon_table[8] = {
    fill_polygon<false, false, false>, fill_polygon<false, false, true>, fill_polygon<false, true, false>,
    fill_polygon<false, true, true>,   fill_polygon<true, false, false>, fill_polygon<true, false, true>,
    fill_polygon<true, true, false>,   fill_polygon<true, true, true>,
};

polygon_fn current_polygon = polygon_table[0];
int16_t current_variant = 0;

void install(int16_t variant) {
    current_variant = variant;
    current_polygon = polygon_table[variant];
}

}  // namespace

int16_t raster_init(mgl_state* state, mgl_target* target) {
    raster.state = state;
    raster.target = target;
    // Zeroed so that rows no edge has reached yet read as empty spans rather
    // than as whatever the allocator left there.
    const size_t rows = target->height > 0 ? static_cast<size_t>(target->height) : 0;
    raster.edges_a = static_cast<mgl_vtx*>(ge_calloc(rows, sizeof(mgl_vtx)));
    if (!raster.edges_a) return -1;
    raster.edges_b = static_cast<mgl_vtx*>(ge_calloc(rows, sizeof(mgl_vtx)));
    if (!raster.edges_b) {
        ge_free(raster.edges_a);
        raster.edges_a = nullptr;
        return -1;
    }
    install(0);
    return 0;
}

void raster_free() {
    ge_free(raster.edges_a);
    ge_free(raster.edges_b);
    raster.edges_a = nullptr;
    raster.edges_b = nullptr;
}

void raster_select() {
    const mgl_state& st = *raster.state;
    const int16_t textured = (st.flags & MGL_TEXTURE) && st.tex_pixels != nullptr;
    const int16_t smooth = (st.flags & MGL_SMOOTH) != 0;
    const int16_t depth = (st.flags & MGL_DEPTH_TEST) && raster.target->ztiles != nullptr;
    install(static_cast<int16_t>(4 * textured + 2 * smooth + depth));
}

int16_t raster_variant() { return current_variant; }

void raster_point(const mgl_vtx& v) {
    const mgl_target& tg = *raster.target;
    const int16_t x = nearest_wrap16(v.x);
    const int16_t y = nearest_wrap16(v.y);
    if (x < 0 || x >= tg.width || y < 0 || y >= tg.height) return;
    tg.color_buffer[static_cast<int32_t>(y) * tg.width + x] =
        static_cast<uint8_t>(trunc_wrap16(static_cast<double>(v.intensity) * raster.state->shade_levels + v.color));
}

void raster_line(const mgl_vtx&, const mgl_vtx&) { fatal_error("draw_line unimplemented\n"); }

void raster_polygon(const mgl_vtx* v, int16_t count) {
    if (raster_polygon_tap) raster_polygon_tap(v, count, current_variant);
    const mgl_target& tg = *raster.target;
    int16_t ymax = 0;
    int16_t ymin = tg.height;
    // Three or four vertices: the browser's build made a vector loop of it
    // with a remainder, which cost more than it took in.
#if defined(__wasm__)
#pragma clang loop vectorize(disable)
#endif
    for (int16_t i = 0; i < count; ++i) {
        const int16_t y = nearest16(v[i].y);
        if (y > ymax) ymax = y;
        if (y < ymin) ymin = y;
    }
    if (ymin < 0) ymin = 0;
    // The last row is never filled, which also keeps every span's AND into
    // its right neighbour inside the colour buffer.
    if (ymax >= tg.height) ymax = static_cast<int16_t>(tg.height - 1);
    // Every edge's rows lie between the rounded top and bottom vertex, so a
    // polygon with no row to fill (about half of scene 7's, the far tori's)
    // would not write an edge record either.
    if (ymin >= ymax) return;
    current_polygon(v, count, ymin, ymax);
}
