#pragma once
// The one edge walker and the one span filler, written once over the three
// features a batch can carry. Each of the eight instantiations drops at
// compile time what it does not carry, so the per-pixel loops hold no tests
// for disabled features. Both are inlined into the polygon filler of their
// variant (scantmpl.cpp), which is built for the baseline and for AVX2: a
// polygon pays one indirect call, not one per edge and per row, and the
// state both read is loaded once per polygon. The inlining is forced: the
// compiler left both as functions of their own for WebAssembly, and the
// page's module optimiser inlines only small functions into their one
// caller. Included by scantmpl.cpp
// only.

#include <cstdint>
#include <cstring>

#include "common/convert.h"
#include "common/fatal.h"
#include "common/hot.h"
#include "mgl/lanes.h"
#include "mgl/mgl.h"
#include "mgl/span_convert.h"

struct raster_module {
    mgl_state* state = nullptr;
    mgl_target* target = nullptr;
    mgl_vtx* edges_a = nullptr;  // with winding 0: edges running down the screen
    mgl_vtx* edges_b = nullptr;  // with winding 0: edges running up the screen
};
extern raster_module raster;

// Values below this size of step are treated as a horizontal edge.
constexpr double edge_epsilon = 0.000001;

// The rounded quotients (b - a) / d of four fields at once: x (or, for a
// span, the intensity when Smooth), z, s and t.
struct gradient_lanes {
    float first, z, s, t;
};
template <bool Texture, bool Depth, bool SpanIntensity = false>
inline gradient_lanes gradients(const mgl_vtx& a, const mgl_vtx& b, float d) {
    const double4 hi = {SpanIntensity ? b.intensity : b.x, Depth ? b.z : 0.0f, Texture ? b.s : 0.0f,
                        Texture ? b.t : 0.0f};
    const double4 lo = {SpanIntensity ? a.intensity : a.x, Depth ? a.z : 0.0f, Texture ? a.s : 0.0f,
                        Texture ? a.t : 0.0f};
    const float4 q = MGL_NARROW4((hi - lo) / static_cast<double>(d));
    return {q[0], q[1], q[2], q[3]};
}

// Walks the edge a -> b into one edge table, one record per scanline from
// nearest(top) inclusive to nearest(bottom) exclusive.
template <bool Texture, bool Smooth, bool Depth>
[[gnu::always_inline]] inline void scan_edge(const mgl_vtx& a, const mgl_vtx& b) {
    const mgl_state& st = *raster.state;
    const int16_t height = raster.target->height;

    const float dy = static_cast<float>(static_cast<double>(b.y) - a.y);
    if (!(dy >= edge_epsilon || dy <= -edge_epsilon)) return;

    const mgl_vtx* top;
    const mgl_vtx* bottom;
    mgl_vtx* table;
    if (dy < 0) {
        top = &b;
        bottom = &a;
        table = st.winding != 0 ? raster.edges_a : raster.edges_b;
    } else {
        top = &a;
        bottom = &b;
        table = st.winding != 0 ? raster.edges_b : raster.edges_a;
    }

    int16_t start = nearest16(top->y);
    int16_t end = nearest16(bottom->y);
    if (end >= height) end = static_cast<int16_t>(height - 1);
    // Most edges of the show's small far polygons cross no row centre: they
    // leave the table as it is, and their gradients are never divided.
    if ((start < 0 ? 0 : start) >= end) return;

    // The gradients are divided in double lanes (one division of four on
    // AVX2 instead of four after one another); each lane rounds as the
    // scalar expression does. Lanes of features the variant lacks divide 0.
    const gradient_lanes g = gradients<Texture, Depth>(a, b, dy);
    const float gx = g.first, gz = g.z, gs = g.s, gt = g.t;
    [[maybe_unused]] float gi = 0;
    if constexpr (Smooth) gi = static_cast<float>((static_cast<double>(b.intensity) - a.intensity) / dy);

    float x = top->x;
    [[maybe_unused]] float z = top->z, s = top->s, t = top->t, in = top->intensity;
    if (start < 0) {
        // Advance from the unrounded top to row 0 so clipped edges keep their slope.
        const double rows = -static_cast<double>(top->y);
        x = static_cast<float>(top->x + gx * rows);
        if constexpr (Depth) z = static_cast<float>(top->z + gz * rows);
        if constexpr (Texture) {
            s = static_cast<float>(top->s + gs * rows);
            t = static_cast<float>(top->t + gt * rows);
        }
        if constexpr (Smooth) in = static_cast<float>(top->intensity + gi * rows);
        start = 0;
    }

    const int16_t color = top->color;
    const float flat_intensity = top->intensity;
    for (int32_t row = start; row < end; ++row) {
        mgl_vtx& e = table[row];
        e.x = x;
        x += gx;
        if constexpr (Depth) {
            e.z = z;
            z += gz;
        }
        if constexpr (Texture) {
            e.s = s;
            e.t = t;
            s += gs;
            t += gt;
        }
        if constexpr (Smooth) {
            e.intensity = in;
            in += gi;
        } else {
            e.intensity = flat_intensity;
        }
        e.color = color;
    }
}

#if defined(__wasm_simd128__)
// The pixels xl .. xr - 1 of a textured, lit and depth-tested span in the
// browser, with the portable loop's results. The engine keeps a value that
// the loop does not need on every pass (the constants, the texture's size,
// the pixel's depth-tile address) in no register: it builds it again inside
// the branch that uses it, at every pixel. So this loop has no branch in it:
// a pixel that fails the depth test stores back the depth and byte it found
// and masks nothing. The four sums step in one vector (s, t, z, in); the
// depth is tested as z x 65535 (exact in double, so 0 <= z < 1 is
// 0 <= z x 65535 < 65535) and scaled with the intensity in two lanes; a
// span takes its depth tile once (a span of a row at a tile's edge in two
// parts); and the texel row is a product, not a shift by a count the
// engine must first move into its one shift-count register. Returns the
// byte under xr.
[[gnu::always_inline]] inline uint8_t textured_lit_depth_pixels(uint8_t* row, int32_t xl, int32_t xr, uint8_t here,
                                                                v128_t sums, v128_t steps, const mgl_state& st,
                                                                const mgl_target& tg, int32_t row_base) {
    const v128_t tex_scale = wasm_f64x2_make(st.tex_width, st.tex_height);
    const v128_t tex_masks = wasm_i32x4_make(st.tex_wmask, 0, st.tex_hmask, 0);
    const v128_t depth_shade = wasm_f64x2_make(65535.0, st.shade_levels);
    const v128_t shifter = wasm_f64x2_splat(6755399441055744.0);
    const v128_t limit = wasm_f64x2_splat(2147483648.0);
    const v128_t depth_end = wasm_f64x2_splat(65535.0);
    // The row's product stays a product: told the factor is a power of two,
    // the compiler would make it a shift again.
    int32_t tex_row = int32_t{1} << st.tex_wshift;
    __asm__("" : "+r"(tex_row));
    const uint8_t* const texels = st.tex_pixels;
    int32_t x = xl;
    while (x < xr) {
        const int32_t p = row_base + x;
        const int32_t entry = p & (ZTILE_ENTRIES - 1);
        uint16_t* const depths = tg.ztiles[p >> ZTILE_SHIFT] + entry;
        const int32_t n = xr - x < ZTILE_ENTRIES - entry ? xr - x : ZTILE_ENTRIES - entry;
        uint8_t* const bytes = row + x;
        for (int32_t i = 0; i < n; ++i) {
            const v128_t d = wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(sums), tex_scale);
            const v128_t uv = wasm_v128_and(wasm_v128_and(wasm_f64x2_add(wasm_f64x2_trunc(d), shifter), tex_masks),
                                            wasm_f64x2_lt(wasm_f64x2_abs(d), limit));
            const int32_t texel_at = wasm_i32x4_extract_lane(uv, 0) + wasm_i32x4_extract_lane(uv, 2) * tex_row;
            const v128_t zi =
                wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(sums, sums, 2, 3, 2, 3)), depth_shade);
            const int32_t in_range = wasm_i32x4_extract_lane(
                wasm_v128_and(wasm_f64x2_ge(zi, wasm_f64x2_splat(0.0)), wasm_f64x2_lt(zi, depth_end)), 0);
            const uint16_t zv = depth16(wasm_f64x2_extract_lane(zi, 0));
            const uint16_t old = depths[i];
            const int32_t pass = in_range & -static_cast<int32_t>(old >= zv);
            depths[i] = static_cast<uint16_t>(old ^ ((old ^ zv) & pass));
            const int32_t c = static_cast<uint8_t>(wrap16(wasm_f64x2_extract_lane(zi, 1) + texels[texel_at]));
            const uint8_t next = bytes[i + 1];
            bytes[i] = static_cast<uint8_t>(here | (c & pass));
            here = static_cast<uint8_t>(next & (c | ~pass));
            sums = wasm_f32x4_add(sums, steps);
        }
        x += n;
    }
    return here;
}
#endif

// Fills scanline y between the two edge tables. `row` is the start of row y
// in the colour buffer. Polygon rows stop at height - 2 and spans at column
// width - 2, so the AND into row[x + 1] stays inside row y.
template <bool Texture, bool Smooth, bool Depth>
[[gnu::always_inline]] inline void scan_span(int16_t y, uint8_t* row) {
    const mgl_state& st = *raster.state;
    const mgl_target& tg = *raster.target;
    const mgl_vtx& ea = raster.edges_a[y];
    const mgl_vtx& eb = raster.edges_b[y];

#if defined(__wasm_simd128__)
    const int16_pair ends = nearest16_pair(ea.x, eb.x);
    const int16_t xa = ends.first;
    const int16_t xb = ends.second;
#else
    // Natively the two roundings as they were: GCC allocates the filler's
    // registers otherwise around the pair.
    const int16_t xa = nearest16(ea.x);
    const int16_t xb = nearest16(eb.x);
#endif
    const mgl_vtx* L;
    const mgl_vtx* R;
    int16_t xl, xr;
    if (xb < xa) {
        if (st.flags & MGL_CULL_FACE) return;
        L = &eb;
        xl = xb;
        R = &ea;
        xr = xa;
    } else {
        L = &ea;
        xl = xa;
        R = &eb;
        xr = xb;
    }
    if (xr >= tg.width) xr = static_cast<int16_t>(tg.width - 1);

    if constexpr (!Texture && !Smooth && !Depth) {
        // The common flat case: one colour per span, one block fill.
        if (xl < 0) xl = 0;
        if (xr < xl) return;
        const int32_t len = xr - xl;
        GE_ASSERT(len >= 0, "scantmpl");
        const uint8_t c = static_cast<uint8_t>(wrap16(static_cast<double>(L->intensity) * st.shade_levels + L->color));
        std::memset(row + xl, c, static_cast<size_t>(len));
        return;
    } else {
        const float dx = static_cast<float>(static_cast<double>(R->x) - L->x);
        if (!(dx >= 0.5 || dx <= -0.5)) return;
        // A span that covers no pixel once clipped writes nothing: the
        // divisions below are not made for it.
        if ((xl < 0 ? 0 : xl) >= xr) return;

        [[maybe_unused]] float z = L->z, s = L->s, t = L->t, in = L->intensity;
        // As in the edge walker, one division of four lanes; the first lane
        // carries the intensity here.
        const gradient_lanes g = gradients<Texture, Depth, Smooth>(*L, *R, dx);
        [[maybe_unused]] const float gz = g.z, gs = g.s, gt = g.t, gi = g.first;
        if (xl < 0) {
            const double cols = -static_cast<double>(L->x);
            if constexpr (Depth) z = static_cast<float>(L->z + gz * cols);
            if constexpr (Texture) {
                s = static_cast<float>(L->s + gs * cols);
                t = static_cast<float>(L->t + gt * cols);
            }
            if constexpr (Smooth) in = static_cast<float>(L->intensity + gi * cols);
            xl = 0;
        }

        if constexpr (Depth) {
            // z steps by repeated addition of one gradient, so it moves the
            // same way across the whole span: a span that starts beyond the
            // depth range and moves away from it (or is NaN) can pass no
            // pixel and has nothing to do.
            if (!(z < 1) && !(gz < 0)) return;
            if (!(z >= 0) && !(gz > 0)) return;
        }

        const double shade = st.shade_levels;
        [[maybe_unused]] uint8_t flat_color = 0;
        [[maybe_unused]] double flat_shade = 0;
        if constexpr (!Texture && !Smooth)
            flat_color = static_cast<uint8_t>(wrap16(static_cast<double>(L->intensity) * shade + L->color));
        if constexpr (Texture && !Smooth) flat_shade = static_cast<double>(L->intensity) * shade;
        [[maybe_unused]] const double span_color = L->color;

        [[maybe_unused]] const double tex_w = st.tex_width, tex_h = st.tex_height;
        [[maybe_unused]] const int16_t wmask = st.tex_wmask, hmask = st.tex_hmask, wshift = st.tex_wshift;
        [[maybe_unused]] const uint8_t* const texels = st.tex_pixels;
        [[maybe_unused]] const texel_lookup lookup{tex_w, tex_h, wmask, hmask, wshift};
        [[maybe_unused]] uint16_t* const* const tiles = tg.ztiles;
        [[maybe_unused]] const int32_t row_base = static_cast<int32_t>(y) * tg.width;

        // New pixels are ORed into what is there and mask their right
        // neighbour: the look of the tori's trails depends on both. The
        // byte under x is carried in `here` (the previous pixel may have
        // masked it), so no pixel waits for the store of the one before.
        if (xl >= xr) return;
        uint8_t here = row[xl];
#if defined(__wasm_simd128__)
        if constexpr (Texture && Smooth && Depth) {
            row[xr] = textured_lit_depth_pixels(row, xl, xr, here, wasm_f32x4_make(s, t, z, in),
                                                wasm_f32x4_make(gs, gt, gz, gi), st, tg, row_base);
            return;
        }
#endif
        for (int32_t x = xl; x < xr; ++x) {
            bool write = true;
            if constexpr (Depth) {
                write = false;
                if (z >= 0 && z < 1) {
                    // 0 <= z < 1: the product truncates within 16 bits.
                    const uint16_t zv = depth16(static_cast<double>(z) * 65535.0);
                    const int32_t p = row_base + x;
                    uint16_t& stored = tiles[p >> ZTILE_SHIFT][p & (ZTILE_ENTRIES - 1)];
                    if (stored >= zv) {
                        stored = zv;
                        write = true;
                    }
                }
            }
            if (write) {
                uint8_t c;
                if constexpr (Texture) {
                    const uint8_t texel = texels[lookup.offset(s, t)];
                    if constexpr (Smooth) c = static_cast<uint8_t>(wrap16(shade * in + texel));
                    else c = static_cast<uint8_t>(wrap16(flat_shade + texel));
                } else if constexpr (Smooth) {
                    c = static_cast<uint8_t>(wrap16(shade * in + span_color));
                } else {
                    c = flat_color;
                }
                row[x] = static_cast<uint8_t>(here | c);
                here = static_cast<uint8_t>(row[x + 1] & c);
            } else {
                row[x] = here;
                here = row[x + 1];
            }
            if constexpr (Depth) z += gz;
            if constexpr (Texture) {
                s += gs;
                t += gt;
            }
            if constexpr (Smooth) in += gi;
        }
        row[xr] = here;
    }
}
