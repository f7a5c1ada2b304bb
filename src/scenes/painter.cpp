#include "scenes/painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/convert.h"
#include "common/hot.h"
#include "common/rng.h"
#include "state/show_state.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// The projection's loop turns float to double and back in every step, and
// processors with AVX-512 take eight doubles at a time: painter_prepare
// gets a third build for them (the same bytes, as for GE_HOT). The other
// frame functions work in 16-byte vectors of their own and gain nothing
// from it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && \
    !defined(GOODENOUGH_ONE_TARGET)
#define GE_HOT_WIDE __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define GE_HOT_WIDE GE_HOT
#endif

// In the page the module's optimiser inlines only small functions into
// their one caller, which left the fill as a call of its own per pass:
// there it is inlined into its two callers; natively it keeps its clones.
#if defined(__wasm__)
#define GE_HOT_PAGE_INLINE [[gnu::always_inline]] inline
#else
#define GE_HOT_PAGE_INLINE GE_HOT
#endif

painter_vertex painter_vertices[painter_max_vertices];
int16_t painter_vertex_count = 0;
int16_t painter_blend = 0;

namespace {

constexpr float near_draw = 0.1f;
constexpr float near_fill = 0.2f;
constexpr float projection_depth = 90.0f;
constexpr float projection_divisor = 180.0f;
constexpr double projection_half_depth = 0.5;
static_assert(static_cast<double>(projection_depth) / projection_divisor == projection_half_depth);
constexpr float projection_scale = 160.0f;
constexpr float centre_x = 160.0f;
constexpr float centre_y = 100.0f;
constexpr float last_row = 199.0f;
constexpr float last_column = 319.0f;

struct angles {
    float ca, sa, cb, sb, cc, sc;
};

angles angles_of(const float a[3]) {
    return {static_cast<float>(std::cos(static_cast<double>(a[0]))),
            static_cast<float>(std::sin(static_cast<double>(a[0]))),
            static_cast<float>(std::cos(static_cast<double>(a[1]))),
            static_cast<float>(std::sin(static_cast<double>(a[1]))),
            static_cast<float>(std::cos(static_cast<double>(a[2]))),
            static_cast<float>(std::sin(static_cast<double>(a[2])))};
}

bool unturned(const angles& r) {
    return r.ca == 1.0f && r.sa == 0.0f && r.cb == 1.0f && r.sb == 0.0f && r.cc == 1.0f && r.sc == 0.0f;
}

// Lanes of floats, doubles and the masks their comparisons give. Masks and
// comparisons stay 16 bytes wide, the width every target has (SSE2, NEON,
// WebAssembly): GCC splits wider comparisons into one scalar test per lane.
typedef double f64x4 __attribute__((vector_size(32)));
typedef float f32x4 __attribute__((vector_size(16)));
typedef int32_t i32x4 __attribute__((vector_size(16)));
typedef uint8_t u8x16 __attribute__((vector_size(16)));
typedef double f64x2 __attribute__((vector_size(16)));

// Each lane rounded to float. clang narrows double lanes to float one lane
// at a time for WebAssembly, which has the instruction for two. (Double
// lanes go by reference: GCC warns of every 32-byte vector passed by value
// without AVX.)
inline f32x4 to_floats(const f64x4& v) {
#if defined(__wasm_simd128__)
    const v128_t low = wasm_f32x4_demote_f64x2_zero(reinterpret_cast<v128_t>(__builtin_shufflevector(v, v, 0, 1)));
    const v128_t high = wasm_f32x4_demote_f64x2_zero(reinterpret_cast<v128_t>(__builtin_shufflevector(v, v, 2, 3)));
    return reinterpret_cast<f32x4>(wasm_i64x2_shuffle(low, high, 0, 2));
#else
    return __builtin_convertvector(v, f32x4);
#endif
}

// A double result stored as a float and read back: each lane rounded to
// float, in double lanes again.
inline void round_to_float(f64x4& v) {
#if defined(__wasm_simd128__)
    // The empty asm keeps clang from folding the two instructions back
    // into the lane-by-lane form.
    const auto round = [](f64x2 h) {
        v128_t f = wasm_f32x4_demote_f64x2_zero(reinterpret_cast<v128_t>(h));
        __asm__("" : "+r"(f));
        return reinterpret_cast<f64x2>(wasm_f64x2_promote_low_f32x4(f));
    };
    v = __builtin_shufflevector(round(__builtin_shufflevector(v, v, 0, 1)), round(__builtin_shufflevector(v, v, 2, 3)),
                                0, 1, 2, 3);
#else
    v = __builtin_convertvector(__builtin_convertvector(v, f32x4), f64x4);
#endif
}

// Lane by lane `mask ? yes : no`, the chosen bits copied as they are.
template <typename F, typename I>
inline F pick(I mask, F yes, F no) {
    return reinterpret_cast<F>((mask & reinterpret_cast<I>(yes)) | (~mask & reinterpret_cast<I>(no)));
}

// Lane by lane `a < b ? a : b` and `a > b ? a : b`: where the lanes are
// equal or one is not a number, `b`. SSE's minimum and maximum and
// WebAssembly's pseudo-minimum and pseudo-maximum are exactly these, one
// instruction instead of a comparison and a blend; clang finds them in the
// written form, GCC does not, so on x86 they are named.
#if defined(__SSE__)
inline f32x4 lesser(f32x4 a, f32x4 b) { return _mm_min_ps(a, b); }
inline f32x4 greater(f32x4 a, f32x4 b) { return _mm_max_ps(a, b); }
#else
inline f32x4 lesser(f32x4 a, f32x4 b) { return a < b ? a : b; }
inline f32x4 greater(f32x4 a, f32x4 b) { return a > b ? a : b; }
#endif

template <typename V, typename T>
inline V load(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V, typename T>
inline void store(T* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// All ones in the first `count` bytes (0 <= count <= 16).
// A table: one load instead of a broadcast and comparisons per span.
struct span_masks_table {
    alignas(16) uint8_t bytes[17][16];
};
constexpr span_masks_table span_masks_of() {
    span_masks_table t{};
    for (int count = 0; count <= 16; ++count)
        for (int i = 0; i < 16; ++i) t.bytes[count][i] = i < count ? 0xFF : 0;
    return t;
}
constexpr span_masks_table span_masks = span_masks_of();

inline u8x16 span_mask(int32_t count) { return load<u8x16>(span_masks.bytes[count]); }

// The triangles of a pass in the order they are filled, as a structure of
// arrays: a vector's lane i is triangle g + i. Set-up takes them four at a
// time, so the arrays have room for the last group's unused lanes.
constexpr int32_t setup_lanes = 4;
constexpr int32_t setup_room = (painter_max_triangles + setup_lanes - 1) / setup_lanes * setup_lanes;

struct triangle_set {
    int32_t count;
    // The corners as listed.
    alignas(16) float x[3][setup_room];
    alignas(16) float y[3][setup_room];
    // Set up: the x of the corners top to bottom, their whole rows and the
    // four edge slopes (top to middle, top to bottom over the upper half,
    // middle to bottom, the split to bottom).
    alignas(16) float top_x[setup_room], middle_x[setup_room], bottom_x[setup_room];
    alignas(16) int32_t top_row[setup_room], middle_row[setup_room], bottom_row[setup_room];
    alignas(16) float slope[4][setup_room];
    // The byte a span adds (additive) or the high bits it writes (noise).
    uint8_t value[setup_room];
    painter_vertex* records[setup_room][3];
};

triangle_set pass_triangles;

// Writes the triangle into the next slot; `kept` false leaves it unused, to
// be written over by the next one.
inline void add_triangle(triangle_set& s, painter_vertex& r0, painter_vertex& r1, painter_vertex& r2, int32_t colour,
                         bool kept = true) {
    const int32_t n = s.count;
    s.x[0][n] = r0.x;
    s.y[0][n] = r0.y;
    s.x[1][n] = r1.x;
    s.y[1][n] = r1.y;
    s.x[2][n] = r2.x;
    s.y[2][n] = r2.y;
    s.value[n] = static_cast<uint8_t>(painter_blend == 1 ? (colour >> 2) | colour : colour);
    s.records[n][0] = &r0;
    s.records[n][1] = &r1;
    s.records[n][2] = &r2;
    s.count = n + kept;
}

// trunc_i16 in lanes, as whole numbers.
inline i32x4 whole_rows(f32x4 y) {
    const i32x4 fits = (y > -32769.0f) & (y < 32768.0f);
    return __builtin_convertvector(pick(fits, y, f32x4{}), i32x4);
}

// Orders each triangle's corners top to bottom (ties as the painter always
// took them), takes their rows, computes the split and the slopes in
// double, and rewrites the records with the ordered x and whole-row y.
// Every operation is the one-triangle form's, in lanes: the comparisons
// become masks that choose the corners, so no lane branches.
GE_HOT void set_up(triangle_set& s) {
    const int32_t n = s.count;
    for (int32_t i = n; i < (n + setup_lanes - 1) / setup_lanes * setup_lanes; ++i)
        for (int k = 0; k < 3; ++k) s.x[k][i] = s.y[k][i] = 0;
    for (int32_t g = 0; g < n; g += setup_lanes) {
        const f32x4 x0 = load<f32x4>(s.x[0] + g), x1 = load<f32x4>(s.x[1] + g), x2 = load<f32x4>(s.x[2] + g);
        const f32x4 y0 = load<f32x4>(s.y[0] + g), y1 = load<f32x4>(s.y[1] + g), y2 = load<f32x4>(s.y[2] + g);
        // Corner 2 is the bottom if it is below both others, else corner 1
        // if it is, else corner 0; then the lower of the other two is the
        // middle.
        const i32x4 bottom2 = (y2 > y1) & (y2 > y0);
        const i32x4 bottom1 = ~bottom2 & (y1 > y0) & (y1 > y2);
        const i32x4 bottom0 = ~(bottom2 | bottom1);
        const i32x4 below10 = y1 > y0, below20 = y2 > y0, below21 = y2 > y1;
        const i32x4 top0 = (bottom2 & below10) | (bottom1 & below20);
        const i32x4 top1 = (bottom2 & ~below10) | (bottom0 & below21);
        const i32x4 middle0 = (bottom2 & ~below10) | (bottom1 & ~below20);
        const i32x4 middle1 = (bottom2 & below10) | (bottom0 & ~below21);
        const f32x4 top_x = pick(top0, x0, pick(top1, x1, x2));
        const f32x4 middle_x = pick(middle0, x0, pick(middle1, x1, x2));
        const f32x4 bottom_x = pick(bottom2, x2, pick(bottom1, x1, x0));
        const i32x4 top_row = whole_rows(pick(top0, y0, pick(top1, y1, y2)));
        const i32x4 middle_row = whole_rows(pick(middle0, y0, pick(middle1, y1, y2)));
        const i32x4 bottom_row = whole_rows(pick(bottom2, y2, pick(bottom1, y1, y0)));

        const f64x4 tx = __builtin_convertvector(top_x, f64x4), mx = __builtin_convertvector(middle_x, f64x4),
                    bx = __builtin_convertvector(bottom_x, f64x4);
        const f64x4 ty = __builtin_convertvector(top_row, f64x4), my = __builtin_convertvector(middle_row, f64x4),
                    by = __builtin_convertvector(bottom_row, f64x4);
        f64x4 split_x = tx + (my - ty) / (by - ty) * (bx - tx);
        round_to_float(split_x);
        store(s.slope[0] + g, to_floats((mx - tx) / (my - ty)));
        store(s.slope[1] + g, to_floats((split_x - tx) / (my - ty)));
        store(s.slope[2] + g, to_floats((bx - mx) / (by - my)));
        store(s.slope[3] + g, to_floats((bx - split_x) / (by - my)));
        store(s.top_x + g, top_x);
        store(s.middle_x + g, middle_x);
        store(s.bottom_x + g, bottom_x);
        store(s.top_row + g, top_row);
        store(s.middle_row + g, middle_row);
        store(s.bottom_row + g, bottom_row);
    }
    for (int32_t i = 0; i < n; ++i) {
        painter_vertex* const* r = s.records[i];
        r[0]->x = s.top_x[i];
        r[0]->y = static_cast<float>(s.top_row[i]);
        r[1]->x = s.middle_x[i];
        r[1]->y = static_cast<float>(s.middle_row[i]);
        r[2]->x = s.bottom_x[i];
        r[2]->y = static_cast<float>(s.bottom_row[i]);
    }
}

// The spans of the triangles' rows, in the order they are filled: where
// each starts in the frame and how long it is. A triangle adds at most 400.
constexpr int32_t span_lanes = 4;
constexpr int32_t span_room = 1024;
constexpr int32_t rows_per_triangle = 400;

struct span_list {
    int32_t count;
    alignas(16) int32_t at[span_room + span_lanes];
    alignas(16) int32_t length[span_room + span_lanes];
    uint8_t value[span_room + span_lanes];
};

span_list pass_spans;

// Four spans at `n`, from the x of their ends on rows `rows`, with length 0
// for a row that draws nothing. A span covers the columns from its left
// end, truncated, up to its right end, exclusive, within the frame: a row
// whose ends both lie left of it or both right of it draws nothing, and so
// does a right end that is not a number.
inline void place_spans(span_list& l, int32_t n, f32x4 xa, f32x4 xb, i32x4 rows) {
    const f32x4 zero = {};
    const f32x4 last_col = zero + last_column;
    const f32x4 width = zero + 320.0f;
    const f32x4 left = lesser(xb, xa);
    const f32x4 right = greater(xa, xb);
    // Both ends right of the frame: then the left one is. Both left of it
    // need no test of their own: the right end then lies before the first
    // column, which `drawn` asks, as it does of a right end that is not a
    // number.
    const i32x4 outside = left > last_col;
    // Columns left of the frame write nothing, so a left end before column
    // 0 (or not a number) starts there. Only a row dropped above has a left
    // end past column 319; the bound keeps its conversion defined.
    const f32x4 from = greater(lesser(width, left), zero);
    const i32x4 first = __builtin_convertvector(from, i32x4);
    const i32x4 drawn = ~outside & (__builtin_convertvector(first, f32x4) < right);
    // The span ends before `right` and at column 319 at the latest: the
    // right end rounded up, where a drawn row's right end is above its first
    // column and so positive (one that is not a number is not drawn).
    const f32x4 to = lesser(greater(right, zero), width);
    const i32x4 whole = __builtin_convertvector(to, i32x4);
    const i32x4 end = whole - (__builtin_convertvector(whole, f32x4) < to);
    store(l.at + n, 320 * rows + first);
    store(l.length + n, drawn & (end - first));
}

// `rows` rows from row `y` on, down the frame or (Up) up it, each edge's x
// a running float sum as the painter always stepped it. The rows go in four
// at a time, so that a short half costs one round of a loop whose length
// the processor can predict; the spans placed past the last row are
// written over by the next ones.
template <bool Up>
inline void add_half(span_list& l, float xa, float xb, float da, float db, int32_t y, int32_t rows, uint8_t value) {
    const int32_t n = l.count;
    const i32x4 steps = Up ? i32x4{0, -1, -2, -3} : i32x4{0, 1, 2, 3};
    const uint32_t values = value * 0x01010101u;
    // Each lane's x is named, not stored by its index: clang keeps a vector
    // written lane by lane in a loop in memory, and each row's x then waits
    // for a store and a load.
    const auto step = [](float x, float d) { return Up ? x - d : x + d; };
    for (int32_t k = 0; k < rows; k += 4) {
        const float a1 = step(xa, da), a2 = step(a1, da), a3 = step(a2, da);
        const float b1 = step(xb, db), b2 = step(b1, db), b3 = step(b2, db);
        const f32x4 a = {xa, a1, a2, a3}, b = {xb, b1, b2, b3};
        xa = step(a3, da);
        xb = step(b3, db);
        place_spans(l, n + k, a, b, (Up ? y - k : y + k) + steps);
        std::memcpy(l.value + n + k, &values, sizeof values);
    }
    l.count = n + rows;
}

// Rows from the top vertex down through the middle row inclusive, then from
// the bottom vertex up to the row below the middle. Each half stops at the
// first row outside the frame (the lower half's row 200 is passed over but
// not drawn).
inline void add_rows(span_list& l, const triangle_set& s, int32_t t) {
    const uint8_t value = s.value[t];
    const int32_t top_row = s.top_row[t], middle_row = s.middle_row[t], bottom_row = s.bottom_row[t];
    const float top_x = s.top_x[t], bottom_x = s.bottom_x[t];
    const float da_up = s.slope[0][t], db_up = s.slope[1][t], da_low = s.slope[2][t], db_low = s.slope[3][t];
    const int32_t upper =
        top_row >= 0 && top_row <= 199 ? std::max(std::min<int32_t>(middle_row, 199) - top_row + 1, 0) : 0;
    // The first step of both lower edges, to row 199.
    const bool from_200 = bottom_row == 200 && bottom_row > middle_row;
    const float xa_low = from_200 ? bottom_x - da_low : bottom_x, xb_low = from_200 ? bottom_x - db_low : bottom_x;
    const int32_t y_low = bottom_row - from_200;
    const int32_t lower =
        bottom_row >= 0 && bottom_row <= 200 ? std::max(y_low - std::max<int32_t>(middle_row + 1, 0) + 1, 0) : 0;
    if (upper + lower > 4) {
        add_half<false>(l, top_x, top_x, da_up, db_up, top_row, upper, value);
        add_half<true>(l, xa_low, xb_low, da_low, db_low, y_low, lower, value);
        return;
    }
    // Both halves in one round of four rows, most triangles' case: lane j
    // is the upper half's row j for j below `upper`, else the lower half's
    // row j - upper. Each lane steps its edges as often as its row is from
    // its half's start, one float sum after another as the scalar steps go
    // (x - d is x + -d in every bit), so each x is the one the halves give.
    const i32x4 lane = {0, 1, 2, 3};
    const i32x4 is_upper = lane < upper;
    const i32x4 steps = pick(is_upper, lane, lane - upper);
    // (Copied into the lanes, not added to zero, which would turn -0 into 0.)
    const auto all = [](float v) { return f32x4{v, v, v, v}; };
    f32x4 a = pick(is_upper, all(top_x), all(xa_low));
    f32x4 b = pick(is_upper, all(top_x), all(xb_low));
    const f32x4 da = pick(is_upper, all(da_up), -all(da_low));
    const f32x4 db = pick(is_upper, all(db_up), -all(db_low));
    for (int32_t k = 1; k <= 3; ++k) {
        const i32x4 stepped = steps >= k;
        a = pick(stepped, a + da, a);
        b = pick(stepped, b + db, b);
    }
    const int32_t n = l.count;
    place_spans(l, n, a, b, pick(is_upper, top_row + lane, y_low - steps));
    const uint32_t values = value * 0x01010101u;
    std::memcpy(l.value + n, &values, sizeof values);
    l.count = n + upper + lower;
}

// The spans into the frame in list order, adding their byte to the pixels
// or writing noise with their high bits. Most spans are a few pixels long:
// 16-byte blocks under a mask instead of a loop whose length the processor
// cannot predict. A block rewrites the bytes past its span with their own
// values, so the last one is used only where all 16 lie inside the frame.
GE_HOT void write_spans(const span_list& l) {
    const int32_t n = l.count;
    // Read once: a byte store may change any object for all the compiler
    // knows, the frame's pointer too, which it then read again for every
    // span and every block.
    uint8_t* const frame = vga_buffer;
    if (painter_blend == 1) {
        // In list order. (Added spans commute, but taking every eighth one
        // at a time, so that blocks shared by neighbouring triangles would
        // not wait on each other's stores, made scene 6 slower, not faster.)
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t add = l.value[i];
            int32_t at = l.at[i], count = l.length[i];
            for (; count > 16; count -= 16, at += 16) store(frame + at, load<u8x16>(frame + at) + add);
            uint8_t* span = frame + at;
            if (at <= frame_bytes - 16) {
                store(span, load<u8x16>(span) + (span_mask(count) & add));
            } else {
                for (int32_t x = 0; x < count; ++x) span[x] = static_cast<uint8_t>(span[x] + add);
            }
        }
        return;
    }
    uint32_t state = ge_rand_state();
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t bits = l.value[i];
        int32_t at = l.at[i], count = l.length[i];
        uint8_t noise[ge_noise_block];
        for (; count > 16; count -= 16, at += 16) {
            state = ge_noise_block_from(state, noise, 16, bits);
            std::memcpy(frame + at, noise, sizeof noise);
        }
        uint8_t* span = frame + at;
        if (at <= frame_bytes - 16) {
            state = ge_noise_block_from(state, noise, count, bits);
            const u8x16 mask = span_mask(count);
            store(span, (load<u8x16>(noise) & mask) | (load<u8x16>(span) & ~mask));
        } else {
            ge_srand(state);
            ge_rand_noise_fill(span, count, bits);
            state = ge_rand_state();
        }
    }
    ge_srand(state);
}

inline void flush_spans(span_list& l) {
    write_spans(l);
    l.count = 0;
}

// Set up every triangle before filling any: the set-up's divisions then
// overlap from one group to the next, and the spans of many triangles are
// placed together before any is written.
GE_HOT_PAGE_INLINE void fill_triangles(triangle_set& s) {
    set_up(s);
    span_list& l = pass_spans;
    l.count = 0;
    for (int32_t t = 0; t < s.count; ++t) {
        if (l.count > span_room - rows_per_triangle) flush_spans(l);
        add_rows(l, s, t);
    }
    flush_spans(l);
    s.count = 0;
}

// Far triangles first, equal keys in the model's order. The keys are mapped
// to integers that order as the keys do, far first (a key that is not a
// number sorts last, as the nearest possible; the two zeros are one key).
uint64_t far_first(double key) {
    if (std::isnan(key)) key = -std::numeric_limits<double>::infinity();
    if (key == 0) key = 0;
    uint64_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    const uint64_t ascending = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    return ~ascending;
}

// A key is half the sum of three floats, which leaves the low bits of its
// double clear unless the depths are far apart. While the lowest 8 are
// clear in every key, the triangle's place in the list goes there: the
// numbers are then distinct and order exactly as (key, place) does, and one
// pass into buckets by their high bits leaves an insertion sort little to do.
constexpr uint64_t place_bits = 0xFF;
static_assert(painter_max_triangles <= 256);

void sort_distinct(uint64_t* c, int32_t n) {
    uint64_t lo = c[0], hi = c[0];
    // WebAssembly's vectors have no unsigned 64-bit comparison: clang's
    // vector form of this loop compares each lane on its own and puts it
    // back, several times the scalar loop's work.
#if defined(__clang__)
#pragma clang loop vectorize(disable)
#endif
    for (int32_t t = 1; t < n; ++t) {
        lo = std::min(lo, c[t]);
        hi = std::max(hi, c[t]);
    }
    int shift = 0;
    while (((hi - lo) >> shift) > 255) ++shift;
    int32_t starts[257] = {};
    for (int32_t t = 0; t < n; ++t) ++starts[((c[t] - lo) >> shift) + 1];
    for (int b = 0; b < 256; ++b) starts[b + 1] += starts[b];
    uint64_t bucketed[painter_max_triangles];
    for (int32_t t = 0; t < n; ++t) bucketed[starts[(c[t] - lo) >> shift]++] = c[t];
    // The insertion's first three steps are made without a branch, and
    // the loop is entered only for a number that moves further: most move
    // none or one place, and the loop's end, taken after a varying count,
    // was mispredicted for nearly every number. Three zeros before the
    // sorted numbers stand for the places before the first (no unsigned
    // number is below zero, so none is moved past them). The numbers are
    // distinct, so any sound sort leaves them in the same order.
    uint64_t sorted[painter_max_triangles + 3];
    sorted[0] = sorted[1] = sorted[2] = 0;
    uint64_t* s = sorted + 3;
    for (int32_t t = 0; t < n; ++t) {
        const uint64_t v = bucketed[t];
        const uint64_t x1 = s[t - 1], x2 = s[t - 2], x3 = s[t - 3];
        const bool m1 = x1 > v, m2 = x2 > v, m3 = x3 > v;
        s[t] = m1 ? x1 : v;
        s[t - 1] = m2 ? x2 : (m1 ? v : x1);
        s[t - 2] = m3 ? x3 : (m2 ? v : x2);
        if (m3) {
            int32_t k = t - 3;
            for (; k > 0 && s[k - 1] > v; --k) s[k] = s[k - 1];
            s[k] = v;
        }
    }
    std::memcpy(c, s, static_cast<size_t>(n) * sizeof *c);
}

// Otherwise a stable merge sort on (key, place), picking without branches.
struct keyed {
    uint64_t key;
    int32_t index;
};

keyed* sort_far_first(keyed* order, keyed* spare, int32_t n) {
    keyed* from = order;
    keyed* to = spare;
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                const bool right = from[j].key < from[i].key;
                to[k++] = from[right ? j : i];
                i += !right;
                j += right;
            }
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    return from;
}

// Fills `places` with the list places of the triangles, far first.
void order_far_first(const uint64_t* keys, int32_t n, int32_t* places) {
    if (n <= 0) return;
    // The mapping keeps a double's low bits or inverts them all.
    bool clear = true;
    for (int32_t t = 0; t < n; ++t) {
        const uint64_t low = keys[t] & place_bits;
        clear &= low == 0 || low == place_bits;
    }
    if (clear) {
        uint64_t c[painter_max_triangles];
        for (int32_t t = 0; t < n; ++t) c[t] = (keys[t] & ~place_bits) | static_cast<uint64_t>(t);
        sort_distinct(c, n);
        for (int32_t t = 0; t < n; ++t) places[t] = static_cast<int32_t>(c[t] & place_bits);
        return;
    }
    keyed order[painter_max_triangles], spare[painter_max_triangles];
    for (int32_t t = 0; t < n; ++t) order[t] = {keys[t], t};
    const keyed* sorted = sort_far_first(order, spare, n);
    for (int32_t t = 0; t < n; ++t) places[t] = sorted[t].index;
}

// The coordinates in separate arrays while they are moved and projected:
// the same operations on every vertex, several vertices at a time. A
// vertex's projection needs only its own depth, so it is done before the
// triangles are put in order. The arrays have room for a last group of four
// with unused lanes.
constexpr int32_t vertex_lanes = 4;
constexpr int32_t vertex_room = (painter_max_vertices + vertex_lanes - 1) / vertex_lanes * vertex_lanes;
alignas(16) float xs[vertex_room], ys[vertex_room], zs[vertex_room], colours[vertex_room];
// The moved and projected vertices as records again, in list order, for the
// reordering to copy whole.
alignas(16) painter_vertex moved[vertex_room];

static_assert(sizeof(painter_vertex) == 4 * sizeof(float));

// Four records of four floats turned into four vectors of one field each,
// or back (the same shuffles undo themselves).
inline void transpose(f32x4& a, f32x4& b, f32x4& c, f32x4& d) {
    const f32x4 ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5), cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const f32x4 ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7),
                cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
}

#if defined(__wasm_simd128__)
// For WebAssembly the lanes are written out: clang turns the vertex loop
// below into vectors too, but narrows each double lane to float on its own
// and back, about half the loop's instructions.

// The three plane rotations of rotate<false>, on lanes that hold floats as
// doubles. With every cosine 1 and every sine zero (turns by nothing) each
// product is exact and each sum one of its terms, so the roundings to
// float change nothing and are left out.
template <bool Unturned>
inline void rotate_lanes(f64x4& x, f64x4& y, f64x4& z, const angles& r) {
    const auto rounded = [](f64x4 v) {
        if constexpr (!Unturned) round_to_float(v);
        return v;
    };
    const double ca = r.ca, sa = r.sa, cb = r.cb, sb = r.sb, cc = r.cc, sc = r.sc;
    const f64x4 x0 = x, z0 = z;
    x = rounded(x0 * ca - z0 * sa);
    z = rounded(z0 * ca + x0 * sa);
    const f64x4 y1 = y, z1 = z;
    y = rounded(y1 * cb - z1 * sb);
    z = rounded(y1 * sb + z1 * cb);
    const f64x4 x2 = x, y2 = y;
    x = rounded(x2 * cc - y2 * sc);
    y = rounded(y2 * cc + x2 * sc);
}

// A float sum: two floats added in double and rounded to float give the
// float sum's bits, as the double has more than twice the float's digits.
inline f64x4 float_sum(f64x4 v, double o) {
    v += o;
    round_to_float(v);
    return v;
}

template <bool ViewUnturned>
__attribute__((always_inline)) inline void move_and_project(int32_t count, const angles& model,
                                                            const float model_offset[3], const angles& view,
                                                            const float view_offset[3]) {
    // Read once: the offsets could lie in the coordinate arrays for all the
    // compiler knows.
    const double mx = model_offset[0], my = model_offset[1], mz = model_offset[2];
    const double vx = view_offset[0], vy = view_offset[1], vz = view_offset[2];
    for (int32_t i = 0; i < count; i += vertex_lanes) {
        f64x4 x = __builtin_convertvector(load<f32x4>(xs + i), f64x4),
              y = __builtin_convertvector(load<f32x4>(ys + i), f64x4),
              z = __builtin_convertvector(load<f32x4>(zs + i), f64x4);
        rotate_lanes<false>(x, y, z, model);
        x = float_sum(x, mx);
        y = float_sum(y, my);
        z = float_sum(z, mz);
        rotate_lanes<ViewUnturned>(x, y, z, view);
        x = float_sum(x, vx);
        y = float_sum(y, vy);
        z = float_sum(z, vz);
        // z * 90 / 180 in double is z / 2 exactly: a float times 90 needs
        // at most 31 bits of the double's 53, so the product is exact, and
        // the quotient is a power-of-two scaling, which rounds to itself.
        // One multiplication then gives the same bits as the two steps.
        const f64x4 d = z * projection_half_depth + 1;
        store(xs + i, to_floats(static_cast<double>(centre_x) + static_cast<double>(projection_scale) * (x / d)));
        store(ys + i, to_floats(static_cast<double>(centre_y) + static_cast<double>(projection_scale) * (y / d)));
        store(zs + i, to_floats(z));
    }
}

#else
// Three plane rotations, each result stored as a float. With every cosine
// 1 and every sine zero (turns by nothing) each product is exact in float
// and each sum is one of its terms, so the same operations in float give
// the double form's bits without its conversions.
template <bool Unturned>
inline void rotate(painter_vertex& v, const angles& r) {
    if constexpr (Unturned) {
        const float x0 = v.x, z0 = v.z;
        v.x = x0 * r.ca - z0 * r.sa;
        v.z = z0 * r.ca + x0 * r.sa;
        const float y1 = v.y, z1 = v.z;
        v.y = y1 * r.cb - z1 * r.sb;
        v.z = y1 * r.sb + z1 * r.cb;
        const float x2 = v.x, y2 = v.y;
        v.x = x2 * r.cc - y2 * r.sc;
        v.y = y2 * r.cc + x2 * r.sc;
    } else {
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
}

void translate(painter_vertex& v, const float o[3]) {
    v.x = v.x + o[0];
    v.y = v.y + o[1];
    v.z = v.z + o[2];
}

// Inline into painter_prepare, so that it is built for AVX2 and AVX-512 as well.
template <bool ViewUnturned>
__attribute__((always_inline)) inline void move_and_project(int32_t count, const angles& model,
                                                            const float model_offset[3], const angles& view,
                                                            const float view_offset[3]) {
    for (int32_t i = 0; i < count; ++i) {
        painter_vertex v{xs[i], ys[i], zs[i], 0.0f};
        rotate<false>(v, model);
        translate(v, model_offset);
        rotate<ViewUnturned>(v, view);
        translate(v, view_offset);
        // z * 90 / 180 in double is z / 2 exactly: a float times 90 needs
        // at most 31 bits of the double's 53, so the product is exact, and
        // the quotient is a power-of-two scaling, which rounds to itself.
        // One multiplication then gives the same bits as the two steps.
        const double d = static_cast<double>(v.z) * projection_half_depth + 1;
        xs[i] = static_cast<float>(centre_x + projection_scale * (v.x / d));
        ys[i] = static_cast<float>(centre_y + projection_scale * (v.y / d));
        zs[i] = v.z;
    }
}

#endif

}  // namespace

void painter_clear() { painter_vertex_count = 0; }

GE_HOT_WIDE void painter_prepare(const float view_offset[3], const float model_angles[3], const float model_offset[3],
                                 const float view_angles[3]) {
    const int32_t count = painter_vertex_count;
    const angles model = angles_of(model_angles);
    const angles view = angles_of(view_angles);
    int32_t i = 0;
    for (; i + vertex_lanes <= count; i += vertex_lanes) {
        const painter_vertex* v = painter_vertices + i;
        f32x4 x = load<f32x4>(v), y = load<f32x4>(v + 1), z = load<f32x4>(v + 2), colour = load<f32x4>(v + 3);
        transpose(x, y, z, colour);
        store(xs + i, x);
        store(ys + i, y);
        store(zs + i, z);
        store(colours + i, colour);
    }
    for (; i < count; ++i) {
        xs[i] = painter_vertices[i].x;
        ys[i] = painter_vertices[i].y;
        zs[i] = painter_vertices[i].z;
        colours[i] = painter_vertices[i].colour;
    }
    if (unturned(view)) {
        move_and_project<true>(count, model, model_offset, view, view_offset);
    } else {
        move_and_project<false>(count, model, model_offset, view, view_offset);
    }
    for (i = 0; i < count; i += vertex_lanes) {
        f32x4 x = load<f32x4>(xs + i), y = load<f32x4>(ys + i), z = load<f32x4>(zs + i),
              colour = load<f32x4>(colours + i);
        transpose(x, y, z, colour);
        painter_vertex* v = moved + i;
        store(v, x);
        store(v + 1, y);
        store(v + 2, z);
        store(v + 3, colour);
    }

    const int32_t triangles = count / 3;
    uint64_t keys[painter_max_triangles] = {};
    for (int32_t t = 0; t < triangles; ++t)
        keys[t] = far_first((static_cast<double>(zs[3 * t]) + zs[3 * t + 1] + zs[3 * t + 2]) / 2);
    int32_t places[painter_max_triangles];
    order_far_first(keys, triangles, places);
    for (int32_t t = 0; t < triangles; ++t)
        std::memcpy(painter_vertices + 3 * t, moved + 3 * places[t], 3 * sizeof *moved);
    for (i = 3 * triangles; i < count; ++i) painter_vertices[i] = moved[i];
}

GE_HOT void painter_draw() {
    triangle_set& s = pass_triangles;
    s.count = 0;
    for (int32_t t = painter_vertex_count / 3 - 1; t >= 0; --t) {
        painter_vertex* v = painter_vertices + 3 * t;
        // Every test made, without a branch for each.
        const bool drawn = (v[0].z > near_draw) & (v[1].z > near_draw) & (v[2].z > near_draw) &
                           !((v[0].z < near_fill) | (v[1].z < near_fill) | (v[2].z < near_fill));
        add_triangle(s, v[0], v[1], v[2], trunc_i32(v[0].colour) & 0xFF, drawn);
    }
    fill_triangles(s);
}

void fill_triangle(painter_vertex& r0, painter_vertex& r1, painter_vertex& r2, int32_t colour) {
    if (r0.z < near_fill || r1.z < near_fill || r2.z < near_fill) return;
    triangle_set& s = pass_triangles;
    s.count = 0;
    add_triangle(s, r0, r1, r2, colour);
    fill_triangles(s);
}

void fill_span(float xa, float xb, float y, int32_t colour) {
    if (y < 0 || y > last_row) return;
    span_list& l = pass_spans;
    l.count = 0;
    place_spans(l, 0, f32x4{} + xa, f32x4{} + xb, i32x4{} + trunc_i32(y));
    l.value[0] = static_cast<uint8_t>(painter_blend == 1 ? (colour >> 2) | colour : colour);
    l.count = 1;
    flush_spans(l);
}

void painter_reset() {
    painter_vertex_count = 0;
    painter_blend = 0;
}
