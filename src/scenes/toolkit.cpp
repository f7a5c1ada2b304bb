#include "scenes/toolkit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/convert.h"
#include "common/hot.h"
#include "platform/vga.h"
#include "scenes/scene_math.h"
#include "state/show_state.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

using scn::low8;
using scn::sb;

int8_t trig_tables[768];
int8_t* const wobble_table = trig_tables;
int8_t* const sin_table = trig_tables + 256;
int8_t* const cos_table = trig_tables + 512;

uint8_t fade_target[768];
int16_t fade_restart = 1;
int16_t gradient_phase_b = 0;
int16_t gradient_phase_c = 0;

void set_palette(const uint8_t* palette) { dac_write(0, palette, palette_bytes); }

void rotate_palette(uint8_t* palette) {
    uint8_t kept[3];
    std::memcpy(kept, palette + 3, 3);
    std::memmove(palette + 3, palette + 6, 254 * 3);
    std::memcpy(palette + 255 * 3, kept, 3);
    set_palette(palette);
}

namespace {

// One step toward black over bytes [first, end). Negative bytes are cleared
// without counting as a change, so a palette of -1s is zeroed but not sent.
// The palette steps are written without a branch per byte, so that they are
// vector loops (in the page clang made each a byte loop with its branches).
void step_toward_black(uint8_t* palette, int first, int end) {
    bool changed = false;
    for (int i = first; i < end; ++i) {
        const int32_t v = sb(palette[i]);
        const bool down = v > 0;
        palette[i] = low8(down ? v - 1 : 0);
        changed |= down;
    }
    if (changed) set_palette(palette);
}

// Snapshot `palette` into fade_target and fill it with `fill`, uploaded.
// Returns true when this call was the snapshot (it makes no step).
bool take_snapshot(uint8_t* palette, uint8_t fill) {
    if (fade_restart != 1) return false;
    std::memcpy(fade_target, palette, palette_bytes);
    std::memset(palette, fill, palette_bytes);
    set_palette(palette);
    fade_restart = 0;
    return true;
}

}  // namespace

void fade_out_inner(uint8_t* palette) { step_toward_black(palette, 3, 765); }

void fade_out(uint8_t* palette) { step_toward_black(palette, 0, palette_bytes); }

void fade_to_white(uint8_t* palette) {
    bool changed = false;
    for (int i = 0; i < palette_bytes; ++i) {
        const int32_t v = sb(palette[i]);
        const bool up = v < 63;
        palette[i] = low8(up ? v + 1 : 63);
        changed |= up;
    }
    if (changed) set_palette(palette);
}

void fade_in(uint8_t* palette) {
    if (take_snapshot(palette, 0)) return;
    bool changed = false;
    for (int i = 0; i < palette_bytes; ++i) {
        const bool up = sb(palette[i]) < sb(fade_target[i]);
        palette[i] = low8(sb(palette[i]) + up);
        changed |= up;
    }
    if (changed) set_palette(palette);
}

void fade_from_white(uint8_t* palette) {
    if (take_snapshot(palette, 63)) return;
    bool changed = false;
    for (int i = 0; i < palette_bytes; ++i) {
        const bool down = sb(palette[i]) > sb(fade_target[i]);
        palette[i] = low8(sb(palette[i]) - down);
        changed |= down;
    }
    if (changed) set_palette(palette);
}

void build_tables() {
    const float amplitude = 127.0f;
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i * 0.001);
        wobble_table[i] =
            static_cast<int8_t>(trunc_i32(amplitude * std::sin(i * 6.28318 / (static_cast<double>(x) + 4096))));
        sin_table[i] = static_cast<int8_t>(trunc_i32(amplitude * std::sin(i * 6.28318 / 256)));
        cos_table[i] = static_cast<int8_t>(trunc_i32(amplitude * std::cos(i * 6.28318 / 256)));
    }
}

namespace {
void put_entry(uint8_t* palette, int entry, int32_t red, int32_t green, int32_t blue) {
    palette[entry * 3 + 0] = low8(red);
    palette[entry * 3 + 1] = low8(green);
    palette[entry * 3 + 2] = low8(blue);
}
}  // namespace

void make_gradient_palette() {
    int16_t r = 0, g = 0, b = 0;
    for (int ramp = 0; ramp < 4; ++ramp) {
        for (int j = 0; j < 64; ++j) {
            put_entry(palette_b, 64 * ramp + j, r, g, b);
            switch (ramp) {
                case 0:
                    if (r < 63) ++r;
                    break;
                case 1:
                    if (g < 63) ++g;
                    --r;  // leaves the ramp at -1, which ramps 3 and 4 store as 0xFF
                    break;
                case 2:
                    if (b < 63) ++b;
                    break;
                default:
                    if (r > 0) --r;
                    if (g > 0) --g;
                    if (b > 0) --b;
                    break;
            }
        }
    }
}

void cycle_gradient_b() {
    const int32_t k = gradient_phase_b;
    for (int ramp = 0; ramp < 4; ++ramp) {
        for (int j = 0; j < 64; ++j) {
            const int entry = 1 + 64 * ramp + j;
            if (entry > 255) break;
            switch (ramp) {
                case 0: put_entry(palette_b, entry, (k >> 2) + j, k >> 1, k); break;
                case 1: put_entry(palette_b, entry, (63 - j) + k, j, 0); break;
                case 2: put_entry(palette_b, entry, 2 * k - 1, 63, j); break;
                default: put_entry(palette_b, entry, (k >> 1) - 1, (63 - j) + k, (63 - j) + k); break;
            }
        }
    }
    gradient_phase_b = scn::wrap16(k + 1);
}

void cycle_gradient_c() {
    const int32_t k = gradient_phase_c;
    for (int ramp = 0; ramp < 4; ++ramp) {
        for (int j = 0; j < 64; ++j) {
            const int entry = 1 + 64 * ramp + j;
            if (entry > 255) break;
            switch (ramp) {
                case 0: put_entry(palette_c, entry, (k >> 1) + j, k >> 2, k); break;
                case 1: put_entry(palette_c, entry, scn::wrap16((63 - j) + k) >> 1, 0, j + k); break;
                case 2: put_entry(palette_c, entry, low8(4 * k) - 1, j, 63 + k); break;
                default: put_entry(palette_c, entry, (k >> 1) - 1, (63 - j) + k, (63 - j) + k); break;
            }
        }
    }
    gradient_phase_c = scn::wrap16(k + 1);
}

void present_frame() {
    wait_retrace();
    copy_to_vga(vga_buffer);
}

void present_text_frame() { copy_to_text(vga_buffer); }

namespace {

// The sums y + x of a row and a column: 0..518.
constexpr int32_t mask_sums = 199 + 320;

typedef int8_t i8x32 __attribute__((vector_size(32)));

// One pixel as the show merges it: the source byte, compared signed, is
// OR-ed in where the ramp value v reaches it.
inline void mask_pixel(const uint8_t* src, uint8_t* out, int32_t x, int8_t v) {
    const int32_t c = sb(src[x]);
    out[x] = static_cast<uint8_t>(out[x] | (v >= c ? low8(c) : 0));
}

// The rows of one parity in 32-byte blocks. The ramp value depends on y + x
// alone, so it is taken once a frame per sum; a value above 127 reaches any
// signed byte as 127 does, so the ramp fits the bytes it is compared with.
// Every other lane is outside the parity and keeps its byte. With src and
// dst the same frame each block is read before it is written and a row's
// source starts at or after its own start (d >= 0), so every read sees the
// frame as it was before the merge, as one pixel at a time does.
GE_HOT void sine_mask_blocks(const uint8_t* src, uint8_t* dst, int32_t row_phase, int32_t w, int32_t modulus,
                             int32_t first) {
    alignas(32) int8_t ramp[mask_sums];
    const bool power_of_two = modulus > 0 && (modulus & (modulus - 1)) == 0;
    for (int32_t k = 0; k < mask_sums; ++k) {
        // k >= 0, so a power-of-two modulus is a mask.
        const int32_t v = power_of_two ? (k >> w) & (modulus - 1) : (k >> w) % modulus;
        ramp[k] = static_cast<int8_t>(std::min<int32_t>(v, 127));
    }
    alignas(32) int8_t lanes[32];
    for (int32_t i = 0; i < 32; ++i) lanes[i] = static_cast<int8_t>(i % 2 == first ? -1 : 0);
    i8x32 parity;
    std::memcpy(&parity, lanes, sizeof parity);
#if defined(__wasm_simd128__)
    const v128_t parity_half = wasm_v128_load(lanes);  // the pattern repeats every 16 lanes
#endif

    const int32_t phase = row_phase % 256;
    for (int32_t y = first; y < 200; y += 2) {
        const int32_t s = scn::sin_at(phase + y);
        const int32_t d = (s >> 2) & y;
        const uint8_t* in = src + 320 * y + d;  // d >= 0: (s >> 2) & y with y >= 0
        uint8_t* out = dst + 320 * y;
        // Past the end of the frame the source reads 0, which ORs nothing:
        // the row stops at the last column whose source is inside it.
        const int32_t end = std::min<int32_t>(320, frame_bytes - (320 * y + d));
        int32_t x = 0;
        for (; x + 32 <= end; x += 32) {
#if defined(__wasm_simd128__)
            // In the page clang made the comparison's AND a three-operation
            // select with zero; a byte the ramp stays below is cleared by
            // one AND-NOT of c > v. The block's halves in turn: the second
            // half's source lies at or after its own start too.
            for (int32_t h = 0; h < 32; h += 16) {
                const v128_t c = wasm_v128_load(in + x + h);
                const v128_t v = wasm_v128_load(ramp + y + x + h);
                const v128_t kept = wasm_v128_and(wasm_v128_andnot(c, wasm_i8x16_gt(c, v)), parity_half);
                wasm_v128_store(out + x + h, wasm_v128_or(wasm_v128_load(out + x + h), kept));
            }
#else
            i8x32 c, v, o;
            std::memcpy(&c, in + x, sizeof c);
            std::memcpy(&v, ramp + y + x, sizeof v);
            std::memcpy(&o, out + x, sizeof o);
            o |= c & (v >= c) & parity;
            std::memcpy(out + x, &o, sizeof o);
#endif
        }
        for (x += first; x < end; x += 2) mask_pixel(in, out, x, ramp[y + x]);
    }
}

}  // namespace

void sine_mask_merge(const uint8_t* src, uint8_t* dst, int32_t row_phase, int32_t shift_index, int32_t modulus) {
    const int32_t p = scene_time % 2;
    const int32_t w = (scn::wobble_at(shift_index) + 2) % 32;
    const int32_t first = p < 0 ? p + 2 : p;  // a negative clock keeps its parity
    sine_mask_blocks(src, dst, row_phase, w, modulus, first);
}

void toolkit_reset() {
    std::memset(fade_target, 0, sizeof fade_target);
    fade_restart = 1;
    gradient_phase_b = 0;
    gradient_phase_c = 0;
}
