#pragma once
// The stage the scene benchmarks play on, natively (scenes_bench) and in
// node over the page's objects (bench/web/scenes.cpp): a display that never
// waits for a retrace, so the figures are the frame functions' own cost,
// and synthetic pictures in every picture block of the pool.
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/vga.h"
#include "platform/xms.h"
#include "scene_stage.h"
#include "scenes/scene_state.h"

struct silent_display : display_backend {
    void wait_retrace() override {}
    void screen_changed(const vga_state&) override {}
    void text_frame_presented() override {}
};

// About a third of each picture transparent, in runs along the rows.
inline void put_synthetic_picture(pool_block block, uint32_t seed, uint8_t transparent) {
    std::vector<uint8_t> bytes(frame_bytes);
    uint32_t s = seed;
    for (int i = 0; i < frame_bytes; ++i) {
        s = s * 1103515245u + 12345u;
        const uint8_t v = static_cast<uint8_t>(s >> 24);
        bytes[static_cast<size_t>(i)] = ((i / 7) % 3 == 0) ? transparent : v;
    }
    xms_put(xms_pool[block], bytes.data(), frame_bytes);
}

// Opens the stage on `display` with a picture in every block that holds one.
inline void set_synthetic_stage(display_backend& display) {
    set_platform_backends({&display, nullptr, nullptr, nullptr});
    scene_stage_open();
    for (int b = 0; b < pool_block_count; ++b) {
        const bool palette_block = b == pool_logoref_palette || b == pool_skym_palette || b == pool_sk3_palette;
        if (!palette_block) put_synthetic_picture(static_cast<pool_block>(b), 17u + static_cast<uint32_t>(b), 0);
    }
    for (auto b : {pool_lo1, pool_lo2, pool_lo3, pool_lo4}) put_synthetic_picture(b, 3u + b, logo_transparent);
    put_synthetic_picture(pool_cityfg, 99, 16);
}
