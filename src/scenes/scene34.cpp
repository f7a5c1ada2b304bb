// Scene 3 (city parallax with the credits strip) and scene 4 (the waving sea,
// then the sky with its mask subtracted).
#include <algorithm>
#include <cstring>

#include "common/hot.h"
#include "platform/xms.h"
#include "scenes/scene_math.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

using scn::low8;
using scn::wrap16;
using scn::wrap_add;
using scn::wrap_offset;

int16_t credits_height = 0;
int16_t sky_phase = 0;
int32_t sky_start = 0;

void scene34_reset() {
    credits_height = 0;
    sky_phase = 0;
    sky_start = 0;
}

namespace {

// ---------------------------------------------------------------- scene 3

constexpr uint8_t cityfg_transparent = 16;

// `n` source bytes onto the frame from wrapped offset `at`, split where the
// frame wraps; `put` handles one contiguous piece.
template <typename Put>
void wrapped_run(int32_t at, const uint8_t* src, int32_t n, Put put) {
    const int32_t first = std::min(n, frame_bytes - at);
    put(vga_buffer + at, src, first);
    if (first < n) put(vga_buffer, src + first, n - first);
}

// Source pixels of any value but `transparent` replace the frame's. Written
// as a select between the loaded frame byte and the source, stored always,
// so the loop vectorises (also where a compiler would otherwise make the
// select a conditional store, as clang does for WebAssembly); the frame and
// the picture never overlap. In the page clang's select is three operations
// a block whatever the values; with a transparent 0 the source byte itself
// is what OR keeps the frame's byte with, two operations (with the
// silhouette's below and the remainders' form, the layers' runs take
// 0.87-0.91x their time in node's engine).
template <uint8_t transparent>
void opaque_put(uint8_t* dst, const uint8_t* src, int32_t n) {
#if defined(__wasm_simd128__)
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const v128_t s = wasm_v128_load(src + k);
        const v128_t kept = wasm_i8x16_eq(s, wasm_i8x16_splat(static_cast<int8_t>(transparent)));
        const v128_t d = wasm_v128_load(dst + k);
        wasm_v128_store(dst + k,
                        transparent == 0 ? wasm_v128_or(s, wasm_v128_and(d, kept)) : wasm_v128_bitselect(d, s, kept));
    }
    // Fewer than 16 bytes: a vector loop of their own would only add its
    // tests at every run.
#pragma clang loop vectorize(disable)
    for (; k < n; ++k) dst[k] = src[k] != transparent ? src[k] : dst[k];
#else
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t kept = dst[k];
        dst[k] = src[k] != transparent ? src[k] : kept;
    }
#endif
}

// Any non-zero source pixel makes a black frame pixel (the same form; in
// the page one AND with the source's zero lanes a block, where clang's
// select took three operations).
void silhouette_put(uint8_t* dst, const uint8_t* src, int32_t n) {
#if defined(__wasm_simd128__)
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const v128_t zero = wasm_i8x16_eq(wasm_v128_load(src + k), wasm_i8x16_splat(0));
        wasm_v128_store(dst + k, wasm_v128_and(wasm_v128_load(dst + k), zero));
    }
#pragma clang loop vectorize(disable)
    for (; k < n; ++k) dst[k] = src[k] != 0 ? 0 : dst[k];
#else
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t kept = dst[k];
        dst[k] = src[k] != 0 ? 0 : kept;
    }
#endif
}

// Returns the foreground picture (null before it is drawn).
GE_HOT const uint8_t* city_layers(int32_t v, int32_t t) {
    std::memset(vga_buffer + 54400, 0, 9600);
    if (t > 50 && t < 100) fade_in(palette_a);
    if (t > 50) xms_get(vga_buffer, xms_pool[pool_citybg], 40000);

    if (t > 100) {  // silhouette: only the shape of the picture is used
        const uint8_t* picture = scn::fetched_picture(pool_cityfa);
        for (int32_t i = 0; i < 142; ++i)
            wrapped_run(wrap_offset(320 * (15 + (v >> 3) + i) - (t >> 2)), picture + 213 * i, 213, silhouette_put);
    }
    if (t > 150) {  // middle layer, its first 49 columns again 272 further on
        const uint8_t* picture = scn::fetched_picture(pool_cityne);
        for (int32_t i = 0; i < 150; ++i) {
            const int32_t row = wrap_offset(320 * (15 + (v >> 2) + i) - (t >> 1));
            wrapped_run(row, picture + 272 * i, 272, opaque_put<0>);
            wrapped_run(wrap_add(row, 272), picture + 272 * i, 49, opaque_put<0>);
        }
    }
    const uint8_t* foreground = nullptr;
    if (t > 150) {  // foreground, its first 81 columns again 240 further on
        foreground = scn::fetched_picture(pool_cityfg);
        for (int32_t i = 0; i < 104; ++i) {
            const int32_t row = wrap_offset(320 * (75 + (v >> 1) + i) - t);
            // Pixel by pixel the copy of column j is written right after
            // column j itself, so over columns 240..271 the picture's own
            // pixels, written later, win: the copy goes down first.
            wrapped_run(wrap_add(row, 240), foreground + 272 * i, 81, opaque_put<cityfg_transparent>);
            wrapped_run(row, foreground + 272 * i, 272, opaque_put<cityfg_transparent>);
        }
    }

    if (t > 300) credits_height = wrap16(t - 300);
    if (t > 420) credits_height = 120;
    if (t > 540) credits_height = wrap16(660 - t);
    if (t > 660) credits_height = 0;
    const int32_t n = std::clamp<int32_t>(credits_height >> 2, 0, 34);
    xms_get(vga_buffer + 320 * (200 - n), xms_pool[pool_credits], static_cast<uint32_t>(320 * n));
    return foreground;
}

}  // namespace

void scene3_entry() {
    std::memset(vga_buffer, 0, frame_bytes);
    std::memset(fb, 0, frame_bytes);
    fade_restart = 1;
    fade_in(palette_a);
}

void scene3_frame() {
    const int32_t t = scn::scene_clock(4);
    scene_time = t;
    if (t > 0 && t < 400) city_layers(0, t);
    else if (t >= 400 && t < 600) city_layers(wrap16((t - 400) >> 4), t);
    if (t >= 600 && t < 1400) {
        // The mask is the foreground picture the layers have just drawn
        // (always, from t = 151 on).
        const uint8_t* foreground = city_layers(wrap16((t - 400) >> 4), t);
        sine_mask_merge(foreground ? foreground : fb, vga_buffer, (t + 200) >> 1, (t + 200) >> 3, 8);
    }
    if (t > 1000) fade_to_white(palette_a);
    if (t > 1400) {
        scene = 4;
        scene_init = 1;
    }
    present_frame();
}

// ---------------------------------------------------------------- scene 4

namespace {

int32_t wave_shift(int32_t y, int32_t t) { return ((scn::sin_at((y + t) % 256) >> 1) + t) % 320; }

// Frame rows [0, h) minus the mask rows starting at `first_mask_row`, each
// mask row read at its wave shift (wrapping past the end of the picture).
// A mask row is at most two runs of the picture, up to its end and on from
// its start: two plain loops, which the compiler widens to vectors.
GE_HOT void subtract_mask(const uint8_t* picture, int32_t h, int32_t first_mask_row, int32_t t) {
    for (int32_t y = 0; y < h; ++y) {
        const int32_t from = wrap_offset(320 * (first_mask_row + y) + wave_shift(y, t));
        uint8_t* out = vga_buffer + 320 * y;
        const int32_t before_end = std::min<int32_t>(320, frame_bytes - from);
        const uint8_t* mask = picture + from;
        for (int32_t x = 0; x < before_end; ++x) out[x] = low8(out[x] - mask[x]);
        for (int32_t x = before_end; x < 320; ++x) out[x] = low8(out[x] - picture[x - before_end]);
    }
}

void load_sky_palette() {
    xms_get(work_palette, xms_pool[pool_skym_palette], palette_bytes);
    set_palette(work_palette);
}

}  // namespace

void scene4_entry() {
    std::memset(vga_buffer, 0, frame_bytes);
    std::memset(fb, 0, frame_bytes);
    load_sky_palette();
    fade_restart = 1;
    fade_from_white(work_palette);
}

GE_HOT void scene4_frame() {
    const int32_t t = scn::scene_clock(4);
    scene_time = t;
    if (t < 300) fade_from_white(work_palette);
    if (t > 500) fade_out_inner(work_palette);
    if (t > 900) {
        scene = 5;
        scene_init = 1;
    }
    int16_t a = 0;
    if (t > 300 && sky_phase == 0) {
        a = wrap16(t - 300);
        if (a >= 60 && t % 2 == 0) fade_out_inner(work_palette);
        if (a >= 130) {
            a = 130;
            sky_phase = 1;
            sky_start = t;
            std::memset(vga_buffer, 0, frame_bytes);
            load_sky_palette();
        }
    }
    if (sky_phase == 1) {
        // The phase moves to 2 here but the full sky is first drawn next frame.
        const uint8_t* sky = scn::fetched_picture(pool_skym);
        const int32_t h = std::clamp<int32_t>(wrap16(std::min<int32_t>(t - sky_start, 199)), 0, 199);
        std::memcpy(vga_buffer, sky + 320 * (199 - h), static_cast<size_t>(320 * h));
        if (t - sky_start > 250) sky_phase = 2;
        subtract_mask(scn::fetched_picture(pool_skymask), h, 199 - h, t);
    } else if (sky_phase == 2) {
        std::memcpy(vga_buffer, scn::fetched_picture(pool_skym), frame_bytes);
        subtract_mask(scn::fetched_picture(pool_skymask), 200, 0, t);
    }
    if (sky_phase == 0) {
        xms_get(vga_buffer, xms_pool[pool_sea], 22400);
        const uint8_t* sea = scn::fetched_picture(pool_sea);
        // A row of the wave is at most two runs of the picture: up to its
        // end and on from its start.
        for (int32_t y = a + 70; y < 200; ++y) {
            const int32_t from = wrap_offset(320 * (y - a) + wave_shift(y, t));
            uint8_t* out = vga_buffer + 320 * y;
            const int32_t before_end = std::min<int32_t>(320, frame_bytes - from);
            std::memcpy(out, sea + from, static_cast<size_t>(before_end));
            std::memcpy(out + before_end, sea, static_cast<size_t>(320 - before_end));
        }
        for (int32_t k = 0; k < 4 && a + k < 200; ++k) {
            const int32_t row = (a + 70 + k) % 200;  // past the bottom it wraps to the top
            std::memcpy(vga_buffer + 320 * row, sea + 320 * 16, 320);
        }
    }
    present_frame();
}
