// The renderer's context and vertex pipeline (the matrix stacks are in
// matrix.cpp).
//
// Precision follows the show's compiler: every named quantity (matrix
// elements, vertex fields, light values, gradients) is a 32-bit float, while
// the expressions that produce them are evaluated in double and rounded once
// on assignment.

#include <cmath>
#include <cstring>

#include "common/convert.h"
#include "common/fatal.h"
#include "common/hot.h"
#include "common/memory.h"
#include "mgl/lanes.h"
#include "mgl/matrix_rows.h"
#include "mgl/mgl.h"
#include "mgl/raster.h"

mgl_state mgl_context;
mgl_target mgl_render_target;

using namespace mgl_detail;

namespace {

constexpr double tiny = 0.000001;

mgl_vertex_observer_fn vertex_observer = nullptr;

mgl_state& st = mgl_context;
mgl_target& tg = mgl_render_target;

float lighting_sum(const float* e, const mgl_vtx& v) {
    const float* mv = modelview();
    // Not renormalised: a scaled modelview scales the intensity with it.
    float n[3];
    transform_rows3(n, mv, v.nx, v.ny, v.nz);
    float sum = 0.0f;
    for (int k = 0; k < MAX_LIGHTS; ++k) {
        if (!(st.light_intensity[k] > 0.000001f)) continue;
        const float* lp = st.light_pos[k];
        float l[3];
        if (lp[3] == 0.0f) {
            l[0] = lp[0];
            l[1] = lp[1];
            l[2] = lp[2];
        } else {
            l[0] = static_cast<float>(static_cast<double>(lp[0]) - e[0]);
            l[1] = static_cast<float>(static_cast<double>(lp[1]) - e[1]);
            l[2] = static_cast<float>(static_cast<double>(lp[2]) - e[2]);
            const float d =
                static_cast<float>(std::sqrt(static_cast<double>(l[0]) * l[0] + static_cast<double>(l[1]) * l[1] +
                                             static_cast<double>(l[2]) * l[2]));
            if (std::fabs(d) > tiny) {
                const float inv = static_cast<float>(1.0 / d);
                for (float& c : l) c = static_cast<float>(static_cast<double>(c) * inv);
            }
        }
        float dot = static_cast<float>(static_cast<double>(n[0]) * l[0] + static_cast<double>(n[1]) * l[1] +
                                       static_cast<double>(n[2]) * l[2]);
        if (dot < 0.0f) dot = 0.0f;
        sum = static_cast<float>(sum + static_cast<double>(st.light_intensity[k]) * dot);
    }
    return sum;
}

// `lit`: the vertex is lit itself; otherwise, with lighting on, it takes
// `first_intensity` (the lit first vertex of its primitive).
void transform_record(mgl_vtx& v, bool lit, float first_intensity) {
    float e[4];
    transform_rows(e, modelview(), v.x, v.y, v.z, v.w);
    if (st.flags & MGL_LIGHTING) v.intensity = lit ? lighting_sum(e, v) : first_intensity;
    float c[4];
    transform_rows(c, projection(), e[0], e[1], e[2], e[3]);
    if (!(c[3] >= tiny || c[3] <= -tiny)) {
        v.x = v.y = v.z = v.w = 0.0f;
        return;
    }
    const float nx = static_cast<float>(static_cast<double>(c[0]) / c[3]);
    const float ny = static_cast<float>(static_cast<double>(c[1]) / c[3]);
    v.z = static_cast<float>(static_cast<double>(c[2]) / c[3]);
    v.w = c[3];
    // Normalised y points up, screen rows run down; depth is left as it is.
    v.x = static_cast<float>(st.viewport[2] * (nx * 0.5 + 0.5) + st.viewport[0]);
    v.y = static_cast<float>(st.viewport[3] * (-ny * 0.5 + 0.5) + st.viewport[1]);
}

// transform_record(v, true, 0) of four records at once, each in its own
// lane with the scalar form's operations in the scalar form's order: the
// corners of a generator's row do not wait for one another's divisions.
using int4 = int32_t __attribute__((vector_size(16)));
#define GE_WIDE(f) MGL_WIDEN4(f)
#define GE_NARROW(d) MGL_NARROW4(d)

GE_HOT void transform_records4(mgl_vtx* const v[4]) {
    // The fields gathered into lanes as vectors built whole: filled lane by
    // lane, the browser's build kept them in memory and read each back as
    // a vector at once, which waits for the four stores before it.
    const mgl_vtx &r0 = *v[0], &r1 = *v[1], &r2 = *v[2], &r3 = *v[3];
    const float4 x = {r0.x, r1.x, r2.x, r3.x}, y = {r0.y, r1.y, r2.y, r3.y}, z = {r0.z, r1.z, r2.z, r3.z},
                 w = {r0.w, r1.w, r2.w, r3.w};
    const float4 nx = {r0.nx, r1.nx, r2.nx, r3.nx}, ny = {r0.ny, r1.ny, r2.ny, r3.ny},
                 nz = {r0.nz, r1.nz, r2.nz, r3.nz};
    const float* mv = modelview();
    float4 e[4];
    for (int r = 0; r < 4; ++r)
        e[r] =
            GE_NARROW(mv[r] * GE_WIDE(x) + mv[4 + r] * GE_WIDE(y) + mv[8 + r] * GE_WIDE(z) + mv[12 + r] * GE_WIDE(w));
    if (st.flags & MGL_LIGHTING) {
        float4 n[3];
        for (int r = 0; r < 3; ++r)
            n[r] = GE_NARROW(mv[r] * GE_WIDE(nx) + mv[4 + r] * GE_WIDE(ny) + mv[8 + r] * GE_WIDE(nz));
        float4 sum = {};
        for (int k = 0; k < MAX_LIGHTS; ++k) {
            if (!(st.light_intensity[k] > 0.000001f)) continue;
            const float* lp = st.light_pos[k];
            float4 l[3];
            if (lp[3] == 0.0f) {
                for (int c = 0; c < 3; ++c) l[c] = float4{} + lp[c];
            } else {
                for (int c = 0; c < 3; ++c) l[c] = GE_NARROW(static_cast<double>(lp[c]) - GE_WIDE(e[c]));
                const double4 l0 = GE_WIDE(l[0]), l1 = GE_WIDE(l[1]), l2 = GE_WIDE(l[2]);
                const double4 squares = l0 * l0 + l1 * l1 + l2 * l2;
                double4 root;
                for (int c = 0; c < 4; ++c) root[c] = std::sqrt(squares[c]);
                const float4 d = GE_NARROW(root);
                // A quotient or a product of two floats taken in double and
                // rounded to float is the float operation's own result: a
                // product of floats is exact in double, and double carries
                // more than twice float's precision plus two bits, so a
                // quotient rounded twice rounds as once (in the subnormal
                // and overflow ranges as well). The lanes divide and
                // multiply in float.
                const float4 inv = 1.0f / d;
                const int4 scaled = __builtin_convertvector(GE_WIDE((d < 0 ? -d : d)) > tiny, int4);
                for (int c = 0; c < 3; ++c) {
                    const float4 normalised = l[c] * inv;
                    l[c] = scaled ? normalised : l[c];
                }
            }
            float4 dot = GE_NARROW(GE_WIDE(n[0]) * GE_WIDE(l[0]) + GE_WIDE(n[1]) * GE_WIDE(l[1]) +
                                   GE_WIDE(n[2]) * GE_WIDE(l[2]));
            dot = dot < 0.0f ? float4{} : dot;
            sum = GE_NARROW(GE_WIDE(sum) + static_cast<double>(st.light_intensity[k]) * GE_WIDE(dot));
        }
        for (int k = 0; k < 4; ++k) v[k]->intensity = sum[k];
    }
    const float* pm = projection();
    float4 c[4];
    for (int r = 0; r < 4; ++r)
        c[r] = GE_NARROW(pm[r] * GE_WIDE(e[0]) + pm[4 + r] * GE_WIDE(e[1]) + pm[8 + r] * GE_WIDE(e[2]) +
                         pm[12 + r] * GE_WIDE(e[3]));
    const double4 cw = GE_WIDE(c[3]);
    // Float quotients, equal to the scalar form's rounded double ones (above).
    const float4 px = c[0] / c[3];
    const float4 py = c[1] / c[3];
    const float4 pz = c[2] / c[3];
    const double4 half = {0.5, 0.5, 0.5, 0.5};
    const float4 sx = GE_NARROW(st.viewport[2] * (GE_WIDE(px) * half + half) + st.viewport[0]);
    const float4 sy = GE_NARROW(st.viewport[3] * (GE_WIDE(-py) * half + half) + st.viewport[1]);
    // A record whose w is (nearly) zero is placed at the origin, lane by
    // lane without a branch.
    const int4 placed = __builtin_convertvector(cw >= tiny || cw <= -tiny, int4);
    const float4 zero = {};
    const float4 ox = placed ? sx : zero, oy = placed ? sy : zero, oz = placed ? pz : zero, ow = placed ? c[3] : zero;
    for (int k = 0; k < 4; ++k) {
        v[k]->x = ox[k];
        v[k]->y = oy[k];
        v[k]->z = oz[k];
        v[k]->w = ow[k];
    }
}
#undef GE_WIDE
#undef GE_NARROW

void transform_vertex(int16_t i) {
    // Flat shading lights only the first vertex of each primitive.
    transform_record(st.vbuf[i], (st.flags & MGL_SMOOTH) || i == 0, st.vbuf[0].intensity);
}

// The record mgl_vertex4 stores before the transform.
void emitted_record(mgl_vtx& v, float x, float y, float z, float w) {
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    v.color = st.color;
    v.intensity = st.intensity;
    v.nx = st.normal[0];
    v.ny = st.normal[1];
    v.nz = st.normal[2];
    v.s = st.texcoord[0];
    v.t = st.texcoord[1];
}

void dispatch() {
    switch (st.prim) {
        case MGL_POINTS: raster_point(st.vbuf[0]); break;
        case MGL_LINES: raster_line(st.vbuf[0], st.vbuf[1]);
        case MGL_TRIANGLES:
        case MGL_QUADS: raster_polygon(st.vbuf, st.prim); break;
        default: fatal_error("invalid primitive: %d\n", st.prim);
    }
    st.vcount = 0;
}

}  // namespace

// ---------------------------------------------------------------- context

int16_t mgl_init(int16_t width, int16_t height) {
    st.flags = 0;
    st.matrix_mode = 0;
    st.front_face = 0;
    st.cull_back = 1;
    st.color = 0;
    st.intensity = 1.0f;
    st.normal[0] = st.normal[1] = st.normal[2] = 0.0f;

    // The colour buffer is one block whose size is width x height formed in
    // 16 bits; a size that does not fit would wrap and leave the rasterizer
    // writing past a short buffer, so it is refused instead.
    const int32_t pixels = static_cast<int32_t>(width) * height;
    if (width <= 0 || height <= 0 || pixels > 0xFFFF) return -1;
    tg.color_buffer = static_cast<uint8_t*>(ge_malloc(static_cast<uint16_t>(pixels)));
    if (!tg.color_buffer) return -1;
    tg.width = width;
    tg.height = height;
    tg.ztiles = nullptr;
    tg.ztile_count = 0;

    if (raster_init(&st, &tg) != 0) {
        ge_free(tg.color_buffer);
        tg.color_buffer = nullptr;
        return -1;
    }

    st.stack_depth[0] = st.stack_depth[1] = 0;
    mgl_matrix_mode(MGL_MODELVIEW);
    mgl_load_identity();
    mgl_matrix_mode(MGL_PROJECTION);
    mgl_load_identity();

    mgl_viewport(0, 0, width, height);
    st.shade_levels = 256;
    for (int k = 0; k < MAX_LIGHTS; ++k) {
        st.light_pos[k][0] = 0.0f;
        st.light_pos[k][1] = 0.0f;
        st.light_pos[k][2] = 1.0f;
        st.light_pos[k][3] = 0.0f;
        st.light_intensity[k] = 0.0f;
    }
    return 0;
}

void mgl_shutdown() {
    raster_free();
    ge_free(tg.color_buffer);
    tg.color_buffer = nullptr;
    if (tg.ztiles) {
        for (int16_t i = 0; i < tg.ztile_count; ++i) ge_free(tg.ztiles[i]);
        ge_free(tg.ztiles);
        tg.ztiles = nullptr;
    }
}

uint8_t* mgl_framebuffer() { return tg.color_buffer; }

void mgl_clear_framebuffer(int16_t color_index) {
    const uint16_t bytes = static_cast<uint16_t>(static_cast<int32_t>(tg.width) * tg.height);
    std::memset(tg.color_buffer, static_cast<uint8_t>(color_index), bytes);
}

void mgl_clear_zbuffer() {
    if (!tg.ztiles) {
        const int32_t count = (static_cast<int32_t>(tg.width) * tg.height + ZTILE_ENTRIES - 1) / ZTILE_ENTRIES;
        tg.ztiles = static_cast<uint16_t**>(ge_malloc(static_cast<size_t>(count) * sizeof(uint16_t*)));
        if (!tg.ztiles) fatal_error("failed to allocate ztile array\n");
        tg.ztile_count = static_cast<int16_t>(count);
        for (int16_t i = 0; i < tg.ztile_count; ++i) {
            tg.ztiles[i] = static_cast<uint16_t*>(ge_malloc(sizeof(ztile)));
            if (!tg.ztiles[i]) fatal_error("failed to allocate ztile %d\n", i);
            std::memset(tg.ztiles[i], 0xFF, sizeof(ztile));
        }
        return;
    }
    for (int16_t i = 0; i < tg.ztile_count; ++i) std::memset(tg.ztiles[i], 0xFF, sizeof(ztile));
}

void mgl_enable(uint16_t bits) { st.flags = static_cast<uint16_t>(st.flags | bits); }
void mgl_disable(uint16_t bits) { st.flags = static_cast<uint16_t>(st.flags & ~bits); }
int16_t mgl_is_enabled(uint16_t bits) { return (st.flags & bits) ? 1 : 0; }
void mgl_front_face(int16_t mode) { st.front_face = mode; }
void mgl_cull_face(int16_t mode) { st.cull_back = mode; }
void mgl_shade_levels(int16_t count) { st.shade_levels = count; }

void mgl_viewport(int16_t x, int16_t y, int16_t w, int16_t h) {
    st.viewport[0] = x;
    st.viewport[1] = y;
    st.viewport[2] = w;
    st.viewport[3] = h;
}

// ---------------------------------------------------------------- vertices

void mgl_begin(int16_t kind) {
    st.prim = kind;
    st.vcount = 0;
    if (st.cull_back != 0) st.winding = st.front_face;
    else st.winding = st.front_face == 0 ? 1 : 0;
    raster_select();
}

void mgl_end() {}

void mgl_vertex2(float x, float y) { mgl_vertex4(x, y, 0.0f, 1.0f); }
void mgl_vertex3(float x, float y, float z) { mgl_vertex4(x, y, z, 1.0f); }

void mgl_vertex4(float x, float y, float z, float w) {
    const int16_t i = st.vcount;
    mgl_vtx& v = st.vbuf[i];
    emitted_record(v, x, y, z, w);
    if (vertex_observer) {
        const mgl_vtx emitted = v;
        transform_vertex(i);
        vertex_observer(emitted, v);
    } else {
        transform_vertex(i);
    }

    st.vcount = static_cast<int16_t>(i + 1);
    // A kind above 4 is caught once the buffer is full, before a fifth
    // vertex could be stored past it.
    if (st.vcount < st.prim && st.vcount < 4) return;
    dispatch();
}

bool mgl_corners_usable() { return !vertex_observer && st.prim == MGL_QUADS && st.vcount == 0; }

void mgl_corner(mgl_vtx& out, const float normal[3], float s, float t, float x, float y, float z, float w) {
    mgl_normal(normal[0], normal[1], normal[2]);
    mgl_texcoord(s, t);
    emitted_record(out, x, y, z, w);
    transform_record(out, true, 0.0f);
}

void mgl_corner_record(mgl_vtx& out, const float normal[3], float s, float t, float x, float y, float z, float w) {
    emitted_record(out, x, y, z, w);
    out.nx = normal[0];
    out.ny = normal[1];
    out.nz = normal[2];
    out.s = s;
    out.t = t;
}

void mgl_corners_transform(mgl_vtx* records, int16_t count) {
    for (int16_t i = 0; i < count; i += 4) {
        // A short last group repeats its last record in the spare lanes;
        // that record is transformed from the same input in every lane.
        mgl_vtx spare = records[count - 1];
        mgl_vtx* group[4];
        for (int16_t k = 0; k < 4; ++k) group[k] = i + k < count ? &records[i + k] : &spare;
        transform_records4(group);
    }
}

void mgl_corner_quad(const mgl_vtx& a, const mgl_vtx& b, const mgl_vtx& c, const mgl_vtx& d) {
    st.vbuf[0] = a;
    st.vbuf[1] = b;
    st.vbuf[2] = c;
    st.vbuf[3] = d;
    // Flat shading: the later corners take the first one's light.
    if ((st.flags & MGL_LIGHTING) && !(st.flags & MGL_SMOOTH))
        for (int k = 1; k < 4; ++k) st.vbuf[k].intensity = a.intensity;
    st.vcount = 4;
    dispatch();
}

void mgl_set_vertex_observer(mgl_vertex_observer_fn observer) { vertex_observer = observer; }

void mgl_normal(float x, float y, float z) {
    st.normal[0] = x;
    st.normal[1] = y;
    st.normal[2] = z;
}

void mgl_texcoord(float s, float t) {
    st.texcoord[0] = s;
    st.texcoord[1] = t;
}

void mgl_color(int16_t color_index) { st.color = color_index; }
void mgl_intensity(float value) { st.intensity = value; }

void mgl_light_intensity(int16_t ltidx, float value) {
    GE_ASSERT(ltidx >= 0 && ltidx < MAX_LIGHTS, "mingl");
    st.light_intensity[ltidx] = value;
}

void mgl_light_position(int16_t ltidx, float x, float y, float z, float w) {
    GE_ASSERT(ltidx >= 0 && ltidx < MAX_LIGHTS, "mingl");
    float p[4];
    mgl_transform4(p, modelview(), x, y, z, w);
    if (std::fabs(p[3]) >= tiny) {
        for (int i = 0; i < 3; ++i) p[i] = static_cast<float>(static_cast<double>(p[i]) / p[3]);
    } else {
        const float d = static_cast<float>(std::sqrt(
            static_cast<double>(p[0]) * p[0] + static_cast<double>(p[1]) * p[1] + static_cast<double>(p[2]) * p[2]));
        if (std::fabs(d) > tiny) {
            const float inv = static_cast<float>(1.0 / d);
            for (int i = 0; i < 3; ++i) p[i] = static_cast<float>(static_cast<double>(p[i]) * inv);
        }
    }
    for (int i = 0; i < 4; ++i) st.light_pos[ltidx][i] = p[i];
}

// ---------------------------------------------------------------- textures

void mgl_bind_texture(int16_t width, int16_t height, const uint8_t* texels) {
    st.tex_width = width;
    st.tex_height = height;
    st.tex_pixels = texels;
    int16_t ws = -1, hs = -1;
    for (int16_t s = 0; s <= 11; ++s)
        if ((width >> s) == 1) ws = s;
    for (int16_t s = 0; s <= 11; ++s)
        if ((height >> s) == 1) hs = s;
    if (ws < 0) {
        st.tex_pixels = nullptr;
        return;
    }
    st.tex_wshift = ws;
    st.tex_wmask = static_cast<int16_t>((1 << ws) - 1);
    if (hs < 0) {
        st.tex_pixels = nullptr;
        return;
    }
    st.tex_hshift = hs;
    st.tex_hmask = static_cast<int16_t>((1 << hs) - 1);
}
