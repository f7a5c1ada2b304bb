#pragma once
// mgl: the show's small immediate-mode 3D renderer. One instance, module
// state in two plain records, free functions with the mgl_ prefix. Draws
// 8-bit palette indices (ramp starts plus shaded intensity) into its own
// colour buffer, with an optional tiled 16-bit depth buffer.

#include <cstdint>

// ---- enable bits (mgl_state::flags) ----
constexpr uint16_t MGL_CULL_FACE = 1;
constexpr uint16_t MGL_DEPTH_TEST = 2;
constexpr uint16_t MGL_SMOOTH = 4;
constexpr uint16_t MGL_LIGHTING = 8;
constexpr uint16_t MGL_TEXTURE = 16;

// ---- matrix stacks ----
constexpr int16_t MGL_MODELVIEW = 0;
constexpr int16_t MGL_PROJECTION = 1;
constexpr int MGL_MAX_STACK = 8;

// ---- primitive kinds: the kind is also its vertex count ----
constexpr int16_t MGL_POINTS = 1;
constexpr int16_t MGL_LINES = 2;
constexpr int16_t MGL_TRIANGLES = 3;
constexpr int16_t MGL_QUADS = 4;

constexpr int MAX_LIGHTS = 4;

// Depth tiles: separate 32 KB blocks, pixel index p lives in tile p >> 14.
constexpr int32_t ZTILE_ENTRIES = 16384;
constexpr int32_t ZTILE_SHIFT = 14;
constexpr uint16_t ZFAR = 0xFFFF;
using ztile = uint16_t[ZTILE_ENTRIES];

// A vertex as emitted and, after the transform, in screen space; the edge
// tables reuse it for each scanline end. (Natural alignment makes it 44
// bytes rather than the packed 42; nothing depends on the size.)
struct mgl_vtx {
    float x, y, z, w;
    float nx, ny, nz;
    float s, t;
    float intensity;
    int16_t color;
};

struct mgl_state {
    uint16_t flags;
    int16_t winding;     // effective winding, derived at every mgl_begin
    int16_t front_face;  // 0: counter-clockwise as displayed is front-facing
    int16_t cull_back;   // 1: culling removes back faces
    int16_t matrix_mode;
    int16_t stack_depth[2];
    float stacks[2][MGL_MAX_STACK][16];
    int16_t prim;
    float normal[3];
    float texcoord[2];
    float intensity;
    int16_t color;
    mgl_vtx vbuf[4];
    int16_t vcount;
    int16_t viewport[4];  // x, y, w, h
    int16_t shade_levels;
    float light_pos[MAX_LIGHTS][4];
    float light_intensity[MAX_LIGHTS];
    int16_t tex_width, tex_height;
    int16_t tex_wshift, tex_hshift;
    int16_t tex_wmask, tex_hmask;
    const uint8_t* tex_pixels;
};

struct mgl_target {
    int16_t width;  // also the row stride of the colour buffer
    int16_t height;
    uint8_t* color_buffer;
    uint16_t** ztiles;  // null until the first mgl_clear_zbuffer
    int16_t ztile_count;
};

extern mgl_state mgl_context;
extern mgl_target mgl_render_target;

// ---- context, state and depth tiles ----
// 0, or -1 when a buffer cannot be allocated or width x height does not fit
// one colour-buffer block (1 .. 65535 bytes). Prints nothing.
int16_t mgl_init(int16_t width, int16_t height);
void mgl_shutdown();
uint8_t* mgl_framebuffer();
void mgl_clear_framebuffer(int16_t color_index);
void mgl_clear_zbuffer();
void mgl_enable(uint16_t bits);
void mgl_disable(uint16_t bits);
int16_t mgl_is_enabled(uint16_t bits);
void mgl_front_face(int16_t mode);
void mgl_cull_face(int16_t mode);
void mgl_shade_levels(int16_t count);
void mgl_viewport(int16_t x, int16_t y, int16_t w, int16_t h);

// ---- matrices (column-major, post-multiplying, angles in degrees) ----
void mgl_matrix_mode(int16_t mode);
void mgl_push_matrix();
void mgl_pop_matrix();
void mgl_load_matrix(const float* m);
void mgl_load_identity();
void mgl_mult_matrix(const float* m);
void mgl_translate(float x, float y, float z);
void mgl_rotate(float angle, float x, float y, float z);
void mgl_scale(float x, float y, float z);
void mgl_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane);
void mgl_frustum(float left, float right, float bottom, float top, float near_plane, float far_plane);
void mgl_perspective(float fovy, float aspect, float near_plane, float far_plane);
// The current matrix of the selected stack (read access for callers and tests).
const float* mgl_current_matrix();

// The products the pipeline forms, for callers that need the same rounding:
// out = a x b (out may alias neither); out = m x (x, y, z, w).
void mgl_matrix_product(float* out, const float* a, const float* b);
void mgl_transform4(float* out, const float* m, float x, float y, float z, float w);

// ---- vertex pipeline, lights and primitive dispatch ----
void mgl_begin(int16_t kind);
void mgl_end();
void mgl_vertex2(float x, float y);
void mgl_vertex3(float x, float y, float z);
void mgl_vertex4(float x, float y, float z, float w);
void mgl_normal(float x, float y, float z);
void mgl_texcoord(float s, float t);
void mgl_color(int16_t color_index);
void mgl_intensity(float value);
void mgl_light_intensity(int16_t ltidx, float value);
void mgl_light_position(int16_t ltidx, float x, float y, float z, float w);

// ---- shared corners (for the mesh generators) ----
// A corner that several quads of one batch share transforms to the same
// record every time it is emitted, so a generator may transform it once:
// mgl_corner sets the current normal and texture coordinate and makes the
// record mgl_vertex4 would make of (x, y, z, w), transformed and lit as the
// first vertex of a primitive; mgl_corner_quad then dispatches four such
// records as one quad of the current MGL_QUADS batch, with the same result as
// the four mgl_vertex4 calls. Not usable (false) while a vertex observer is
// set, since it must see every vertex as emitted, nor outside the start of a
// quad.
bool mgl_corners_usable();
void mgl_corner(mgl_vtx& out, const float normal[3], float s, float t, float x, float y, float z, float w);
// The same in two steps for a row of corners: mgl_corner_record makes the
// record as emitted with this normal and texture coordinate (the current
// ones are left as they are), and mgl_corners_transform then transforms and
// lights `count` such records, each with the result mgl_corner gives it.
void mgl_corner_record(mgl_vtx& out, const float normal[3], float s, float t, float x, float y, float z, float w);
void mgl_corners_transform(mgl_vtx* records, int16_t count);
void mgl_corner_quad(const mgl_vtx& a, const mgl_vtx& b, const mgl_vtx& c, const mgl_vtx& d);

// ---- textures ----
// Hands texels to the renderer without copying them; sizes 1..4095 bind,
// any other size turns texturing off (tex_pixels null).
void mgl_bind_texture(int16_t width, int16_t height, const uint8_t* texels);

// ---- test hook ----
// Called for every vertex with the record as emitted (object space, current
// attributes) and as transformed (screen space, lit), before the primitive
// is dispatched. Null turns it off.
using mgl_vertex_observer_fn = void (*)(const mgl_vtx& emitted, const mgl_vtx& transformed);
void mgl_set_vertex_observer(mgl_vertex_observer_fn observer);
