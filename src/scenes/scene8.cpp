// Scene 8: three sky pictures: the first opens from the centre line, the
// second wobbles in over it, pieces of the third fly across and grow.
#include <algorithm>
#include <cstring>

#include "common/convert.h"
#include "common/hot.h"
#include "platform/xms.h"
#include "scenes/scene_math.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

using scn::wrap16;

float piece_shrink_x = 50.0f;
float piece_shrink_y = 50.0f;

void scene8_reset() {
    piece_shrink_x = 50.0f;
    piece_shrink_y = 50.0f;
}

namespace {

constexpr int32_t sky_stride = 300;
constexpr int32_t sky_left = 10;  // screen column of the pictures' column 0

typedef uint8_t u8x16 __attribute__((vector_size(16)));

// dst[i] = src[i] where src[i] is not 0, 16 pixels at a time.
void copy_nonzero(uint8_t* dst, const uint8_t* src, int32_t count) {
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        u8x16 c, d;
        std::memcpy(&c, src + i, sizeof c);
        std::memcpy(&d, dst + i, sizeof d);
        const u8x16 keep = reinterpret_cast<u8x16>(c == 0);
        d = (d & keep) | (c & ~keep);
        std::memcpy(dst + i, &d, sizeof d);
    }
    for (; i < count; ++i)
        if (src[i] != 0) dst[i] = src[i];
}

// A row of a picture, in 32-byte blocks, the last one ending at the row's
// end (the library's copy of a constant few hundred bytes is a string
// instruction, slow to start). The row and the frame never overlap.
void copy_row(uint8_t* dst, const uint8_t* src) {
    static_assert(sky_stride >= 32);
    typedef uint8_t u8x32 __attribute__((vector_size(32)));
    u8x32 block;
    for (int32_t i = 0; i + 32 <= sky_stride; i += 32) {
        std::memcpy(&block, src + i, sizeof block);
        std::memcpy(dst + i, &block, sizeof block);
    }
    std::memcpy(&block, src + sky_stride - 32, sizeof block);
    std::memcpy(dst + sky_stride - 32, &block, sizeof block);
}

// The counters never return to 50: a second visit shows the pieces whole.
// A pixel lands where it is inside columns 10..309 and rows 1..199 and its
// source inside the picture (outside it reads 0, which is not drawn): the
// columns of a row that do are one run, copied where not 0.
GE_HOT void sprite_piece(const uint8_t* picture, int32_t x0, int32_t y0, int32_t sx, int32_t sy, int32_t width,
                         int32_t height) {
    piece_shrink_x -= 0.2f;
    piece_shrink_y -= 0.2f;
    if (piece_shrink_x > 0) width = trunc_i32(width - static_cast<double>(piece_shrink_x));
    if (piece_shrink_y > 0) height = trunc_i32(height - static_cast<double>(piece_shrink_y));
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    for (int32_t y = std::max<int32_t>(y0, 1); y < y0 + height && y < 200; ++y) {
        // The source of column x is at src_at + x.
        const int64_t src_at = int64_t{sky_stride} * (y - y0 + sy) - x0 + sx;
        const int64_t first = std::max<int64_t>({x0, 10, -src_at});
        const int64_t end = std::min<int64_t>({int64_t{x0} + width, 310, frame_bytes - src_at});
        if (end > first)
            copy_nonzero(vga_buffer + 320 * y + first, picture + (src_at + first), static_cast<int32_t>(end - first));
    }
}

}  // namespace

void scene8_entry() {
    std::memset(vga_buffer, 0, frame_bytes);
    xms_get(fb, xms_pool[pool_sk1], frame_bytes);
    xms_get(work_palette, xms_pool[pool_sk3_palette], palette_bytes);
    set_palette(work_palette);
}

GE_HOT void scene8_frame() {
    const int32_t t = scn::scene_clock(4);
    scene_time = t;
    const int32_t decay = std::max<int32_t>(600 - t, 0);
    const int32_t e = wrap16(std::min<int32_t>(t, 100));

    const uint8_t* first_sky = scn::fetched_picture(pool_sk1);
    for (int32_t y = std::max<int32_t>(100 - e, 0); y <= 99 + e && y < 200; ++y)
        copy_row(vga_buffer + 320 * y + sky_left, first_sky + sky_stride * y);

    if (t > 200) {
        const uint8_t* second_sky = scn::fetched_picture(pool_sk2);
        for (int32_t y = 0; y < 200; ++y) {
            const int32_t dx = trunc_i32(scn::sin_at(((y + t) * 16) % 256) * (decay * 0.0001));
            const uint8_t* src = second_sky + sky_stride * y;
            // The columns whose pixel lands inside the frame, known per row;
            // a 0 leaves the pixel as it was (written back unchanged, so
            // the loop runs without a branch per pixel).
            const int32_t base = 320 * y + dx + sky_left;
            const int32_t first = std::max<int32_t>(0, -base);
            const int32_t end = std::min<int32_t>(sky_stride, frame_bytes - base);
            if (end > first) copy_nonzero(vga_buffer + base + first, src + first, end - first);
        }
    }

    if (t > 400) {
        const uint8_t* pieces = scn::fetched_picture(pool_sk3);
        const int32_t u = wrap16(t - 400);
        const int32_t w = trunc_i16((scn::sin_at((2 * t) % 256) >> 2) * ((t - 400) * 0.002));
        sprite_piece(pieces, u + 100, w + 40, 0, 0, 84, 50);
        sprite_piece(pieces, 100 - u, 40 - w, 8, 150, 37, 50);
        sprite_piece(pieces, u + 100, u + 40, 180, 150, 38, 50);
        sprite_piece(pieces, 100, u + 30, 246, 150, 54, 50);
        sprite_piece(pieces, 100 - u, 2 * w + 60, 70, 42, 52, 68);
        sprite_piece(pieces, u + 100, 35 - w, 70, 160, 34, 39);
    }

    if (t > 580) fade_out_inner(work_palette);
    if (t > 700) {
        scene = 6;
        scene_init = 1;
        std::memset(vga_buffer, 0, frame_bytes);
    }
    present_frame();
}
