#pragma once
// The rasterizer behind mgl: edge tables, the eight walker/filler pairs
// chosen per batch, points and polygons. Used by the vertex pipeline only.

#include <cstdint>

#include "mgl/mgl.h"

// Allocates the two edge tables (one record per scanline) and installs
// variant 0. 0, or -1 when an allocation fails (nothing is kept then).
int16_t raster_init(mgl_state* state, mgl_target* target);
void raster_free();
// Installs the pair for 4 x texture + 2 x smooth + 1 x depth, as the state
// and the bound texture and depth tiles allow.
void raster_select();
// The variant raster_select installed last (0..7).
int16_t raster_variant();
void raster_point(const mgl_vtx& v);
[[noreturn]] void raster_line(const mgl_vtx& a, const mgl_vtx& b);
void raster_polygon(const mgl_vtx* v, int16_t count);
// When set, sees every polygon raster_polygon is given (screen-space
// vertices and the installed variant) before it is filled: the benchmarks
// replay the show's geometry through another renderer with it.
using raster_polygon_tap_fn = void (*)(const mgl_vtx* v, int16_t count, int16_t variant);
extern raster_polygon_tap_fn raster_polygon_tap;
