// Scene 1 (logo assembly over sliding colour blocks) and scene 2 (the XOR
// tunnel under a rotating palette, with the lettering laid over it).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/convert.h"
#include "common/hot.h"
#include "platform/vga.h"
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
using scn::sb;
using scn::wrap16;

int16_t block_scroll_x = -255;
int16_t block_scroll_y = -250;

namespace {

// CELEBRATE: nine capitals on an 8-cell pitch; a cell is 4 x 8 pixels.
constexpr const char* lettering_rows[20] = {
    ".######.#######.##......#######.######..######...#####..#######.#######.",
    "##....#.##......##......##......##...##.##...##.##...##...###...##......",
    "##....#.##......##......##......##...##.##...##.##...##...###...##......",
    "##......##......##......##......##...##.##...##.##...##...###...##......",
    "##......##......##......##......##...##.##...##.##...##...###...##......",
    "##......##......##......##......##...##.##...##.##...##...###...##......",
    "##......##......##......##......##...##.##...##.##...##...###...##......",
    "##......##......##......##......##...##.##...##.##...##...###...##......",
    "##......##......##......##......##...##.##...##.##...##...###...##......",
    "##......######..##......######..######..######..##...##...###...######..",
    "##......##......##......##......##...##.####....#######...###...##......",
    "##......##......##......##......##...##.####....##...##...###...##......",
    "##......##......##......##......##...##.####....##...##...###...##......",
    "##......##......##......##......##...##.##.##...##...##...###...##......",
    "##......##......##......##......##...##.##.##...##...##...###...##......",
    "##......##......##......##......##...##.##..##..##...##...###...##......",
    "##......##......##......##......##...##.##..##..##...##...###...##......",
    "##....#.##......##......##......##...##.##...##.##...##...###...##......",
    "##....#.##......##......##......##...##.##...##.##...##...###...##......",
    ".######.#######.#######.#######.######..##....#.##...##...###...#######.",
};

struct lettering_grid {
    uint16_t cells[20][72];
};
constexpr lettering_grid make_lettering() {
    lettering_grid g{};
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 72; ++c) g.cells[r][c] = lettering_rows[r][c] == '#' ? 1 : 0;
    return g;
}

}  // namespace

uint16_t lettering[20][72] = {};
namespace {
// Filled at start-up from the drawing above.
[[maybe_unused]] const bool lettering_ready = [] {
    constexpr lettering_grid g = make_lettering();
    std::memcpy(lettering, g.cells, sizeof lettering);
    return true;
}();
}  // namespace

void scene12_reset() {
    block_scroll_x = -255;
    block_scroll_y = -250;
}

// ---------------------------------------------------------------- scene 1

namespace {

// A block pixel is its column's term plus its row's, kept to 8 bits, which
// is the sum of the two terms' low bytes: each row is one byte addition to
// the frame's column terms. This moves the blocks to time t and gives the
// frame's column terms.
[[gnu::always_inline]] inline void block_columns(int32_t t, uint8_t* columns) {
    if (t > 100) {
        block_scroll_x = block_scroll_y = wrap16(4 * (t - 100) - 250);
    }
    for (int32_t x = 0; x < 320; ++x) columns[x] = low8((block_scroll_x + (x & ~3)) >> 5);
}

inline uint8_t block_row_term(int32_t y) { return low8(((block_scroll_y + y) >> 5) + 1); }

GE_HOT void diagonal_blocks(int32_t t) {
    uint8_t columns[320];
    block_columns(t, columns);
    for (int32_t y = 0; y < 200; ++y) {
        const uint8_t row_term = block_row_term(y);
        uint8_t* row = vga_buffer + 320 * y;
        for (int32_t x = 0; x < 320; ++x) row[x] = static_cast<uint8_t>(columns[x] + row_term);
    }
}

// Rows [first, end) of a logo picture, transparent pixels skipped, each row
// moved by `shift` pixels (a plain offset: it may spill into the
// neighbouring row).
// Inlined into the layers' AVX2 clone (a template is not cloned itself).
template <typename ShiftOf>
[[gnu::always_inline]] inline void overlay_rows(const uint8_t* picture, int32_t first, int32_t end, ShiftOf shift_of) {
    for (int32_t row = first; row < end; ++row) {
        const int32_t shift = shift_of(row);
        const uint8_t* src = picture + 320 * row;
        // Only the columns whose target lies inside the frame; a transparent
        // pixel rewrites the byte loaded from there, so the loop needs no
        // branch (and no compiler makes it a conditional store).
        const int32_t base = 320 * row + shift;
        const int32_t x_first = std::max<int32_t>(0, -base);
        const int32_t x_end = std::min<int32_t>(320, frame_bytes - base);
        if (x_end <= x_first) continue;
        const uint8_t* in = src + x_first;
        uint8_t* out = vga_buffer + (base + x_first);
        for (int32_t n = 0; n < x_end - x_first; ++n) {
            const uint8_t c = in[n], kept = out[n];
            out[n] = c == logo_transparent ? kept : c;
        }
    }
}

int32_t wobble_shift(int32_t index, int32_t amplitude) {
    return trunc_i32(scn::sin_at(index % 256) * (amplitude * 0.01));
}

// The logos' sine mask, from t 300 to the scene's last logo frame.
void logo_mask(int32_t t) {
    if (t > 300 && t < 600) sine_mask_merge(vga_buffer, vga_buffer, (t - 30) >> 1, (t - 300) >> 3, 32);
}

GE_HOT void logo_layers(int32_t t) {
    const auto unshifted = [](int32_t) { return 0; };
    if (t > 0) overlay_rows(scn::fetched_picture(pool_lo3), 43, 136, unshifted);
    if (t > 100) overlay_rows(scn::fetched_picture(pool_lo1), 63, std::min<int32_t>(2 * t - 137, 136), unshifted);
    if (t > 90) {
        const int32_t a = std::max<int32_t>(270 - 2 * t, 0);
        overlay_rows(scn::fetched_picture(pool_lo2), 63, std::min<int32_t>(2 * t - 117, 136),
                     [&](int32_t row) { return wobble_shift(row - 63 + t - 90, a); });
    }
    if (t > 80 && t < 160) {
        const int32_t a = std::max<int32_t>(160 - t, 0);
        overlay_rows(scn::fetched_picture(pool_lo4), 63, std::min<int32_t>(t - 17, 136),
                     [&](int32_t row) { return wobble_shift(row - 63 + t - 80, a); });
    }
    if (t >= 160) overlay_rows(scn::fetched_picture(pool_lo4), 63, 136, unshifted);
    logo_mask(t);
}

#if defined(__wasm_simd128__)
// In the page a frame's blocks and its logo layers are laid in one pass a
// row while no layer is shifted (t <= 80 or t >= 160): each 16-byte block of
// a row is made in a register, goes through the layers that cover the row
// in their order and is stored once, where the passes above store the
// blocks and load and store the rows again for every layer (at most times
// four layers over 73 rows, with 16-byte vectors twice the blocks of
// AVX2's). An unshifted row stays within itself, so laying a row through
// all its layers at once leaves what layer after layer leaves; a shifted
// row may spill into its neighbours, which later layers' rows then cover,
// so frames with one keep the passes.
struct logo_layer {
    const uint8_t* picture;
    int32_t first, end;
};

inline v128_t logo_over(v128_t logo, v128_t under) {
    return wasm_v128_bitselect(under, logo, wasm_i8x16_eq(logo, wasm_i8x16_splat(logo_transparent)));
}

// One row through `Layers` layers, over the blocks (the frame's column terms
// plus the row's) or over the frame's own row.
template <bool Blocks, int Layers>
inline void lay_logo_row(uint8_t* out, const uint8_t* columns, uint8_t row_term, const uint8_t* const* rows) {
    const v128_t term = wasm_i8x16_splat(row_term);
    for (int32_t x = 0; x < 320; x += 16) {
        v128_t v = Blocks ? wasm_i8x16_add(wasm_v128_load(columns + x), term) : wasm_v128_load(out + x);
        for (int32_t j = 0; j < Layers; ++j) v = logo_over(wasm_v128_load(rows[j] + x), v);
        wasm_v128_store(out + x, v);
    }
}

template <bool Blocks>
void lay_logo_rows(const logo_layer* layers, int32_t count, const uint8_t* columns) {
    for (int32_t y = 0; y < 200; ++y) {
        const uint8_t* rows[4];
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i)
            if (y >= layers[i].first && y < layers[i].end) rows[n++] = layers[i].picture + 320 * y;
        if (!Blocks && n == 0) continue;
        uint8_t* out = vga_buffer + 320 * y;
        const uint8_t term = Blocks ? block_row_term(y) : 0;
        switch (n) {
            case 0: lay_logo_row<Blocks, 0>(out, columns, term, rows); break;
            case 1: lay_logo_row<Blocks, 1>(out, columns, term, rows); break;
            case 2: lay_logo_row<Blocks, 2>(out, columns, term, rows); break;
            case 3: lay_logo_row<Blocks, 3>(out, columns, term, rows); break;
            default: lay_logo_row<Blocks, 4>(out, columns, term, rows); break;
        }
    }
}

// A frame of logos (0 < t < 600) with its blocks (t < 400) and its mask, as
// diagonal_blocks and logo_layers lay them; false, having laid nothing,
// while a layer is shifted or a picture is not in place (fetched_picture
// would copy it into the one spare frame, which the next layer's copy
// overwrites). The pictures are looked up in the passes' order, so the
// driver's last result is theirs.
bool lay_logos_in_one_pass(int32_t t) {
    if (t > 80 && t < 160) return false;
    logo_layer layers[4];
    int32_t count = 0;
    const auto add = [&](pool_block block, int32_t first, int32_t end) {
        layers[count] = {xms_view(xms_pool[block], frame_bytes), first, end};
        return layers[count++].picture != nullptr;
    };
    if (!add(pool_lo3, 43, 136)) return false;
    if (t > 100 && !add(pool_lo1, 63, std::min<int32_t>(2 * t - 137, 136))) return false;
    if (t > 90 && !add(pool_lo2, 63, std::min<int32_t>(2 * t - 117, 136))) return false;  // t >= 160: no wobble
    if (t >= 160 && !add(pool_lo4, 63, 136)) return false;
    if (t < 400) {
        alignas(16) uint8_t columns[320];
        block_columns(t, columns);
        lay_logo_rows<true>(layers, count, columns);
    } else {
        lay_logo_rows<false>(layers, count, nullptr);
    }
    logo_mask(t);
    return true;
}
#endif

}  // namespace

void scene1_entry() {
    set_video_mode(0x13);
    xms_get(work_palette, xms_pool[pool_logoref_palette], palette_bytes);
    set_palette(work_palette);
    fade_restart = 1;
    fade_in(work_palette);
    xms_get(fb, xms_pool[pool_lo3], frame_bytes);
    xms_get(vga_buffer, xms_pool[pool_lo3], frame_bytes);
}

void scene1_frame() {
    const int32_t t = scn::scene_clock(5);
    scene_time = t;
    if (t > 40 && t < 200) fade_in(work_palette);
#if defined(__wasm_simd128__)
    const bool one_pass = t > 0 && t < 600 && lay_logos_in_one_pass(t);
#else
    constexpr bool one_pass = false;
#endif
    if (t < 400 && !one_pass) diagonal_blocks(t);
    if (t > 0 && t < 600) {
        if (!one_pass) logo_layers(t);
        present_frame();
    }
    if (t > 420) fade_out_inner(work_palette);
    if (t > 550) {
        scene = 3;
        scene_init = 1;
    }
}

// ---------------------------------------------------------------- scene 2

namespace {

// The tunnel's angle byte depends only on the two arguments of its
// arctangent, which stay within small integer ranges: it is looked up in a
// table of the very same values, filled once, because the arctangent of
// every eighth pixel is the frame's main cost. Along a row the two
// arguments (x - 160 + q and x + y + w) grow together, so the table is kept
// by their difference and the first argument: a row's angles are then four
// bytes apart instead of a table row apart.
constexpr int32_t angle_min_across = -160;  // x - 160 + q
constexpr int32_t angle_max_across = 162;
constexpr int32_t angle_across = angle_max_across - angle_min_across + 1;
constexpr int32_t angle_min_gap = -390;  // (x - 160 + q) - (x + y + w) = q - 160 - y - w
constexpr int32_t angle_max_gap = -127;
// Three bytes more: a row's angles are read as words whose low byte is the
// angle, the last word reaching three bytes past the last angle.
uint8_t angle_bytes[(angle_max_gap - angle_min_gap + 1) * angle_across + 3];
bool angle_bytes_ready = false;

uint8_t angle_byte_of(int32_t across, int32_t along) {
    const double angle = std::atan2(static_cast<double>(across), static_cast<double>(along));
    return low8(trunc_i32(angle * 320.0f / 3.1415927f));
}

void fill_angle_bytes() {
    for (int32_t g = angle_min_gap; g <= angle_max_gap; ++g)
        for (int32_t a = angle_min_across; a <= angle_max_across; ++a)
            angle_bytes[(g - angle_min_gap) * angle_across + (a - angle_min_across)] = angle_byte_of(a, a - g);
    angle_bytes_ready = true;
}

bool angle_in_table(int32_t across, int64_t gap) {
    return across >= angle_min_across && across <= angle_max_across && gap >= angle_min_gap && gap <= angle_max_gap;
}

uint8_t angle_byte(int32_t across, int32_t along) {
    const int64_t gap = int64_t{across} - along;
    if (!angle_in_table(across, gap)) return angle_byte_of(across, along);
    return angle_bytes[(gap - angle_min_gap) * angle_across + (across - angle_min_across)];
}

// scn::wrap_offset for offsets within one frame of the frame (the tunnel's
// are within a few bytes of it): no division.
int32_t wrap_near(int32_t offset) {
    return offset >= frame_bytes ? offset - frame_bytes : offset < 0 ? offset + frame_bytes : offset;
}

// The tunnel's radius is the magnitude of a 16-bit value, so its square root
// is one of 32769: a table of them leaves a pixel only its division.
constexpr int32_t radius_max = tunnel_radius_max;
double radius_roots[radius_max + 1];
bool radius_roots_ready = false;

void fill_radius_roots() {
    for (int32_t r = 0; r <= radius_max; ++r) radius_roots[r] = std::sqrt(static_cast<double>(r));
    radius_roots_ready = true;
}

// What a frame of the tunnel writes depends on its time and the sine table
// alone, and the clock moves on every other frame: the rows are made once
// per time and laid on the frame from there. A row is kept as the bytes its
// two stores per pixel leave, in the order they are made, over a window from
// the row's start, with a mask of the bytes written (the same for every row
// of a frame).
constexpr int32_t tunnel_rows = 100;
constexpr int32_t row_pixels = 80;
constexpr int32_t window_bytes = 352;  // columns 0..324, in 32-byte blocks
struct tunnel_frame {
    bool ready = false;
    int32_t t = 0;
    int32_t first_y = 0;
    int32_t rows = 0;
    int8_t sines[256];  // the table the rows were made with
    uint8_t mask[window_bytes];
    uint8_t bytes[tunnel_rows][window_bytes];
};
tunnel_frame tunnel;

typedef int32_t i32x4 __attribute__((vector_size(16)));

// The rows and the angle table are read and written as words below.
static_assert(std::endian::native == std::endian::little);

// Four quotients 4t / root truncated to 32 bits (every one fits, see
// xor_tunnel). WebAssembly has two double lanes and converts a pair of
// them to 32-bit lanes in one instruction, where the generic form of four
// lanes would go through memory a lane at a time.
inline i32x4 tunnel_quotients(double four_t, const double roots[4]) {
#if defined(__wasm_simd128__)
    const v128_t n = wasm_f64x2_splat(four_t);
    const v128_t lo = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_div(n, wasm_v128_load(roots)));
    const v128_t hi = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_div(n, wasm_v128_load(roots + 2)));
    return reinterpret_cast<i32x4>(wasm_i32x4_shuffle(lo, hi, 0, 1, 4, 5));
#else
    typedef double f64x4 __attribute__((vector_size(32)));
    f64x4 r;
    std::memcpy(&r, roots, sizeof r);
    const f64x4 n = {four_t, four_t, four_t, four_t};
    return __builtin_convertvector(n / r, i32x4);
#endif
}

// Rows of the usual times: t >= 0 and every quotient within 32 bits. A row's
// angles share their arguments' difference and the first argument grows with
// x, so the row's two ends tell whether they all lie in the table (with
// t >= 0 they always do).
//
// A row is made as 32-bit words from its first pixel's column x0 = q + 1:
// pixel k's value byte lies in word k, at byte p + 1 (x + p + 1 with
// x = x0 + 4k), and no value byte meets a 128 (x + q + 2 is never
// x' + p + 1: q + 1 - p is odd). So every pixel is one word, the row's 128s
// a template laid first, and the angles a word load from the table four
// bytes apart.
GE_HOT void make_tunnel_frame(int32_t t) {
    if (t < 0) return;  // the caller's condition, restated: it bounds q for the compiler
    if (!radius_roots_ready) fill_radius_roots();
    const int32_t p = t % 2;
    const int32_t q = t % 4;
    const int32_t t4 = t >> 2;
    const double four_t = 4.0 * t;
    const int32_t pixels = q == 3 ? 79 : 80;  // x = q + 1 + 4k below 320
    const int32_t last_x = q + 1 + 4 * (pixels - 1);
    // A multiplication rather than a shift by a variable, which WebAssembly
    // shifts a lane at a time.
    const uint32_t value_place = p == 0 ? 0x100u : 0x10000u;
    tunnel.ready = true;
    tunnel.t = t;
    tunnel.first_y = p + 1;
    tunnel.rows = 0;
    std::memcpy(tunnel.sines, sin_table, sizeof tunnel.sines);
    std::memset(tunnel.mask, 0, sizeof tunnel.mask);
    uint8_t blank_row[window_bytes] = {};
    for (int32_t k = 0; k < pixels; ++k) {
        const int32_t x = q + 1 + 4 * k;
        tunnel.mask[x + p + 1] = 0xFF;
        tunnel.mask[x + q + 2] = 0xFF;
        blank_row[x + q + 2] = 128;
    }
    for (int32_t y = p + 1; y < 200; y += 2) {
        const int32_t w = scn::sin_at((y % 256 + t) % 256) % 32;
        const int32_t dy2 = wrap16((y - 100) * (y - 100));
        // The radii first (in integer vectors), then the divisions four at a
        // time with their roots taken from the table; all 80 places are
        // computed, the last only used when there are 80 pixels.
        int32_t root_index[row_pixels];
        int32_t keep[row_pixels];
#if defined(__wasm_simd128__)
        // In the page clang made the loop below narrow the sums to 16-bit
        // lanes and back through byte shuffles, whose masks the engine
        // builds again at every step (some 50 instructions for four
        // pixels); here a sum keeps its 32-bit lane and is wrapped by a
        // shift pair (the inner wrap needs none: only the low 16 bits of the
        // sum are kept). Distance 0 is the lanes' all-ones comparison.
        v128_t c = wasm_i32x4_add(wasm_i32x4_splat(q + 1 - 160), wasm_i32x4_make(0, 4, 8, 12));  // x - 160
        for (int32_t k = 0; k < row_pixels; k += 4, c = wasm_i32x4_add(c, wasm_i32x4_splat(16))) {
            const v128_t sum =
                wasm_i32x4_add(wasm_i32x4_mul(wasm_i32x4_add(c, wasm_i32x4_splat(w + q)), c), wasm_i32x4_splat(dy2));
            const v128_t r = wasm_i32x4_abs(wasm_i32x4_shr(wasm_i32x4_shl(sum, 16), 16));
            const v128_t zero = wasm_i32x4_eq(r, wasm_i32x4_splat(0));
            wasm_v128_store(root_index + k, wasm_i32x4_sub(r, zero));
            wasm_v128_store(keep + k, wasm_v128_not(zero));
        }
#else
        for (int32_t k = 0; k < row_pixels; ++k) {
            const int32_t x = q + 1 + 4 * k;
            const int32_t s = wrap16(dy2 + wrap16((x - 160 + w + q) * (x - 160)));
            const int32_t r = std::abs(s);
            const int32_t zero = r == 0;
            root_index[k] = r + zero;
            keep[k] = zero - 1;
        }
#endif
        uint32_t distances[row_pixels];
        for (int32_t k = 0; k < row_pixels; k += 4) {
            const double roots[4] = {radius_roots[root_index[k]], radius_roots[root_index[k + 1]],
                                     radius_roots[root_index[k + 2]], radius_roots[root_index[k + 3]]};
            i32x4 kept;
            std::memcpy(&kept, keep + k, sizeof kept);
            const i32x4 bytes = tunnel_quotients(four_t, roots) & kept & 0xFF;
            std::memcpy(distances + k, &bytes, sizeof bytes);
        }
#if defined(__wasm_simd128__)
        // The engine fills and copies memory by a call out of the module,
        // which twice a row here (320 and 352 bytes) cost more than the
        // bytes: the one place no pixel writes is set alone, and the row is
        // copied in vectors below.
        uint32_t angles[row_pixels];
        angles[row_pixels - 1] = 0;
#else
        uint32_t angles[row_pixels] = {};
#endif
        const int32_t gap = q - 160 - y - w;
        if (angle_in_table(q + 1 - 160 + q, gap) && angle_in_table(last_x - 160 + q, gap)) {
            const uint8_t* angle =
                angle_bytes + (gap - angle_min_gap) * angle_across + (q + 1 - 160 + q - angle_min_across);
            int32_t k = 0;
#if defined(__wasm_simd128__)
            // Four words a step in the page, where clang made the loop below
            // byte loads one by one (scene 2 with its clock moving about
            // 0.97x its time in node's engine); no step reads past the row's
            // last word.
            for (; k + 4 <= pixels; k += 4) {
                i32x4 words;
                std::memcpy(&words, angle + 4 * k, sizeof words);
                words &= 0xFF;
                std::memcpy(angles + k, &words, sizeof words);
            }
#endif
            for (; k < pixels; ++k) {
                uint32_t word;
                std::memcpy(&word, angle + 4 * k, sizeof word);
                angles[k] = word & 0xFFu;
            }
        } else {
            for (int32_t k = 0; k < pixels; ++k) {
                const int32_t x = q + 1 + 4 * k;
                angles[k] = angle_byte(x - 160 + q, x + y + w);
            }
        }
        uint8_t* row = tunnel.bytes[tunnel.rows++];
#if defined(__wasm_simd128__)
        for (int32_t j = 0; j < window_bytes; j += 16) {
            v128_t blank = wasm_v128_load(blank_row + j);
            __asm__("" : "+r"(blank));  // or clang makes the loop a copy call again
            wasm_v128_store(row + j, blank);
        }
#else
        std::memcpy(row, blank_row, sizeof blank_row);
#endif
        uint8_t* words = row + q + 1;
        for (int32_t k = 0; k < row_pixels; ++k) {
            const uint32_t a = angles[k], b = distances[k];
            // A byte the show reads as negative gets 255 added: one less.
            const uint32_t value = (((a - (a >> 7)) + t4) ^ ((b - (b >> 7)) + t4)) & 0xFFu;
            uint32_t word;
            std::memcpy(&word, words + 4 * k, sizeof word);
            word |= value * value_place;
            std::memcpy(words + 4 * k, &word, sizeof word);
        }
    }
}

typedef uint8_t u8x32 __attribute__((vector_size(32)));

// The kept rows onto the frame. Rows are two apart and a window is shorter
// than two rows, so no two windows meet; the last row's end wraps to the
// frame's start, which no other row writes.
GE_HOT void lay_tunnel_frame() {
    for (int32_t i = 0; i < tunnel.rows; ++i) {
        const int32_t base = 320 * (tunnel.first_y + 2 * i);
        const uint8_t* row = tunnel.bytes[i];
        if (base + window_bytes <= frame_bytes) {
            uint8_t* out = vga_buffer + base;
            for (int32_t j = 0; j < window_bytes; j += 32) {
                u8x32 m, v, o;
                std::memcpy(&m, tunnel.mask + j, sizeof m);
                std::memcpy(&v, row + j, sizeof v);
                std::memcpy(&o, out + j, sizeof o);
                o = (v & m) | (o & ~m);
                std::memcpy(out + j, &o, sizeof o);
            }
        } else {
            for (int32_t j = 0; j < window_bytes; ++j)
                if (tunnel.mask[j]) vga_buffer[wrap_near(base + j)] = row[j];
        }
    }
}

// Any time: the same formulas pixel by pixel, with every range test.
void xor_tunnel_any_time(int32_t t) {
    const int32_t p = t % 2;
    const int32_t q = t % 4;
    const int32_t t4 = t >> 2;
    const double four_t = 4.0 * t;
    for (int32_t y = p + 1; y < 200; y += 2) {
        if (y < 0) continue;
        const int32_t w = scn::sin_at((y % 256 + t) % 256) % 32;
        const int32_t dy2 = wrap16((y - 100) * (y - 100));
        for (int32_t x = q + 1; x < 320; x += 4) {
            if (x < 0) continue;
            const uint8_t a = angle_byte(x - 160 + q, x + y + w);
            const int32_t s = wrap16(dy2 + wrap16((x - 160 + w + q) * (x - 160)));
            const int32_t r = s < 0 ? -s : s;
            const uint8_t b = low8(trunc_i32(four_t / std::sqrt(static_cast<double>(r))));
            const int32_t a2 = sb(a) < 0 ? sb(a) + 255 : a;
            const int32_t b2 = sb(b) < 0 ? sb(b) + 255 : b;
            const int32_t base = 320 * y + x;
            vga_buffer[wrap_near(base + p + 1)] = low8((a2 + t4) ^ (b2 + t4));
            vga_buffer[wrap_near(base + q + 2)] = 128;
        }
    }
}

void xor_tunnel(int32_t t) {
    if (!angle_bytes_ready) fill_angle_bytes();
    // With 0 <= 4t < 2^31 every quotient of a distance above 0 fits 32 bits
    // (distance 0 gives 0, as its infinity or not-a-number truncates).
    if (t < 0 || 4.0 * t >= 2147483648.0) {
        xor_tunnel_any_time(t);
        return;
    }
    if (!tunnel.ready || tunnel.t != t || std::memcmp(tunnel.sines, sin_table, sizeof tunnel.sines) != 0)
        make_tunnel_frame(t);
    lay_tunnel_frame();
}

GE_HOT void overlay_lettering() {
#if defined(__wasm_simd128__)
    // In the page clang stored a cell row's 288 bytes one by one (four a
    // cell) before the rows' ORs; here eight cells' words are one load and
    // a shuffle spreads four cells' low bytes over sixteen, which go over
    // the cells' eight rows at once.
    for (int32_t cell_row = 0; cell_row < 20; ++cell_row) {
        uint8_t* out = vga_buffer + 320 * (8 * cell_row + 20) + 16;
        for (int32_t c = 0; c < 72; c += 8) {
            const v128_t words = wasm_v128_load(lettering[cell_row] + c);
            const v128_t spread[2] = {
                wasm_i8x16_shuffle(words, words, 0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6),
                wasm_i8x16_shuffle(words, words, 8, 8, 8, 8, 10, 10, 10, 10, 12, 12, 12, 12, 14, 14, 14, 14)};
            for (int32_t half = 0; half < 2; ++half)
                for (int32_t y = 0; y < 8; ++y) {
                    uint8_t* at = out + 320 * y + 4 * c + 16 * half;
                    wasm_v128_store(at, wasm_v128_or(wasm_v128_load(at), spread[half]));
                }
        }
    }
#else
    for (int32_t cell_row = 0; cell_row < 20; ++cell_row) {
        uint8_t expanded[288];
        for (int32_t c = 0; c < 72; ++c) {
            const uint8_t v = low8(lettering[cell_row][c]);
            expanded[4 * c] = expanded[4 * c + 1] = expanded[4 * c + 2] = expanded[4 * c + 3] = v;
        }
        for (int32_t y = 8 * cell_row; y < 8 * cell_row + 8; ++y) {
            uint8_t* out = vga_buffer + 320 * (y + 20) + 16;
            for (int32_t x = 0; x < 288; ++x) out[x] = static_cast<uint8_t>(out[x] | expanded[x]);
        }
    }
#endif
}

}  // namespace

double tunnel_radius_root(int32_t radius) {
    if (!radius_roots_ready) fill_radius_roots();
    return radius >= 0 && radius <= radius_max ? radius_roots[radius] : 0.0;
}

void scene2_entry() {
    make_gradient_palette();
    fade_restart = 1;
    fade_in(palette_b);
}

void scene2_frame() {
    const int32_t t = scn::scene_clock(4);
    scene_time = t;
    if (t < 300) fade_in(palette_b);
    if (t > 600) fade_out_inner(palette_b);
    if (t > 990) std::memset(vga_buffer, 0, frame_bytes);
    if (t > 1000) {
        scene = 0;
        scene_init = 1;
    }
    rotate_palette(palette_b);
    set_palette(palette_b);
    if (t >= 0 && t < 200) fade_in(palette_b);
    if (t <= 990) {
        xor_tunnel(t);
        overlay_lettering();
    }
    present_frame();
}
