#pragma once
// The stage the scenes' tests and benchmarks play frames on: the show back
// at program start, the core buffers, a simulated extended-memory pool with
// one block per picture (64 KB) and per palette (1 KB), the shared tables,
// and the generator seeded with 1. The back ends are the caller's.

#include "assets/model.h"
#include "common/memory.h"
#include "common/rng.h"
#include "imfplay/show_reset.h"
#include "platform/xms.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

inline void scene_stage_open() {
    show_reset();
    vga_buffer = static_cast<uint8_t*>(ge_calloc(1, frame_bytes));
    fb = static_cast<uint8_t*>(ge_calloc(1, frame_bytes));
    work_palette = static_cast<uint8_t*>(ge_calloc(1, palette_bytes));
    palette_a = static_cast<uint8_t*>(ge_calloc(1, palette_bytes));
    palette_b = static_cast<uint8_t*>(ge_calloc(1, palette_bytes));
    palette_c = static_cast<uint8_t*>(ge_calloc(1, palette_bytes));
    xms_simulate(4096, 32);
    for (int b = 0; b < pool_block_count; ++b) {
        const bool palette_block = b == pool_logoref_palette || b == pool_skym_palette || b == pool_sk3_palette;
        xms_pool[b] = xms_alloc(palette_block ? 1 : 64);
    }
    build_tables();
    ge_srand(1);
}

// Releases what scene_stage_open() made; models the caller put in the
// table are the caller's and are only forgotten.
inline void scene_stage_close() {
    uint8_t** buffers[] = {&vga_buffer, &fb, &work_palette, &palette_a, &palette_b, &palette_c};
    for (uint8_t** p : buffers) {
        ge_free(*p);
        *p = nullptr;
    }
    for (uint16_t& handle : xms_pool) {
        xms_free(handle);
        handle = 0;
    }
    models_reset();
}
