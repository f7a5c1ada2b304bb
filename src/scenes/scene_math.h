#pragma once
// The arithmetic every scene shares. The show was written for a 16-bit
// machine and its look depends on wrap-around, so every narrowing here is an
// explicit two's-complement cast of a value computed in a wider type: no
// signed overflow is ever left to the compiler.
//
// One rule for reads past the end of a buffer: a formula that would read a
// frame, a picture, a text or a table outside its bytes reads 0 instead.
// Writes outside a frame are dropped.

#include <cstdint>

#include "clock/tick_clock.h"
#include "platform/xms.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

namespace scn {

// The low 8 and 16 bits, as a stored byte or a 16-bit variable keeps them.
inline uint8_t low8(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v)); }
inline int16_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
// A byte as the show compares it: signed.
inline int8_t sb(uint8_t v) { return static_cast<int8_t>(v); }

// v % 255 (the sign of v, as C's remainder has) for a 16-bit v, by a
// multiplication and a shift: the quotient of |v| <= 32768 by 255 is
// |v| * 32897 >> 23 exactly, within 32 bits. For WebAssembly, whose vectors
// have no division and no high half of a product, the compiler makes its
// own form of a division by a constant lane by lane; this one stays in
// 32-bit lanes.
inline int32_t rem255_16(int32_t v) {
    const int32_t n = v < 0 ? -v : v;
    const int32_t r = n - 255 * ((n * 32897) >> 23);
    return v < 0 ? -r : r;
}

// A frame offset reduced into 0..63999 (negative offsets wrap to the end).
inline int32_t wrap_offset(int32_t offset) {
    int32_t r = offset % frame_bytes;
    return r < 0 ? r + frame_bytes : r;
}
// `wrapped` already in 0..63999, `delta` in 0..63999: one subtraction at most.
inline int32_t wrap_add(int32_t wrapped, int32_t delta) {
    int32_t r = wrapped + delta;
    return r >= frame_bytes ? r - frame_bytes : r;
}

// The scene clock: both operands shifted before the subtraction.
inline int32_t scene_clock(int shift) { return (read_ticks() >> shift) - (scene_start_ticks >> shift); }

// A lookup in the contiguous trigonometric block, `index` relative to the
// table's own start, as the formulas address it: it may run into the
// neighbouring tables; outside the block it reads 0.
inline int8_t trig_at(const int8_t* table, int32_t index) {
    const int32_t at = static_cast<int32_t>(table - trig_tables) + index;
    return (at >= 0 && at < 768) ? trig_tables[at] : 0;
}
inline int8_t sin_at(int32_t index) { return trig_at(sin_table, index); }
inline int8_t cos_at(int32_t index) { return trig_at(cos_table, index); }
inline int8_t wobble_at(int32_t index) { return trig_at(wobble_table, index); }

// A byte of a buffer of `size` bytes, 0 outside it.
inline uint8_t byte_at(const uint8_t* buffer, int32_t size, int32_t index) {
    return (index >= 0 && index < size) ? buffer[index] : 0;
}

// A picture of the pool, to be read in the frame that asks for it: where the
// pool keeps it (the same bytes a fetch into fb would copy). No frame reads
// fb for a picture it did not fetch in that frame, and each scene's entry
// sets fb anew, so what a fetch would have left in fb is never read and the
// copy is not made. Where the pool refuses, the fetch is made as it was
// (leaving fb as it was) and fb is read.
inline const uint8_t* fetched_picture(pool_block block) {
    const uint8_t* in_place = xms_view(xms_pool[block], frame_bytes);
    if (in_place) return in_place;
    xms_get(fb, xms_pool[block], frame_bytes);
    return fb;
}

}  // namespace scn
