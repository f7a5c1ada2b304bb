#include "imfplay/loading_plan.h"

#include <cstring>

#include "assets/model.h"
#include "assets/pcx.h"
#include "common/fatal.h"
#include "common/memory.h"
#include "platform/vga.h"
#include "platform/xms.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

namespace {

struct pool_entry {
    pool_block block;
    uint16_t kb;
    const char* what;
};

// Allocation order is the pool's layout: pictures get 64 KB, palettes 1 KB.
constexpr pool_entry pool_layout[pool_block_count] = {
    {pool_lo1, 64, "lo1.pcx"},
    {pool_lo2, 64, "lo2.pcx"},
    {pool_lo3, 64, "lo3.pcx"},
    {pool_lo4, 64, "lo4.pcx"},
    {pool_credits, 64, "credits.pcx"},
    {pool_logoref_palette, 1, "logoref.pcx palette"},
    {pool_citybg, 64, "citybg.pcx"},
    {pool_cityfa, 64, "cityfa.pcx"},
    {pool_cityne, 64, "cityne.pcx"},
    {pool_cityfg, 64, "cityfg.pcx"},
    {pool_sea, 64, "sea.pcx"},
    {pool_skym, 64, "skym.pcx"},
    {pool_skymask, 64, "skymask.pcx"},
    {pool_sk1, 64, "sk1.pcx"},
    {pool_sk2, 64, "sk2.pcx"},
    {pool_sk3, 64, "sk3.pcx"},
    {pool_skym_palette, 1, "skym.pcx palette"},
    {pool_sk3_palette, 1, "sk3.pcx palette"},
};

constexpr uint16_t credits_bytes = 320 * 34;  // 10880

uint8_t* image_a = nullptr;
uint8_t* image_b = nullptr;
uint8_t* image_c = nullptr;

// The design leaves these allocations unchecked; nothing may be decoded into
// or copied out of a buffer that does not exist, so start-up ends here.
uint8_t* allocate_or_stop(size_t bytes, const char* what) {
    uint8_t* block = static_cast<uint8_t*>(ge_malloc(bytes));
    if (!block) {
        console_printf("failed to allocate %s\n", what);
        exit_process(1);
    }
    return block;
}

// A picture that cannot be decoded has been reported by the decoder.
void decode(const char* name, uint8_t* pixels, uint16_t width, uint16_t height, uint8_t* palette) {
    if (load_pcx(name, fb, pixels, width, height, palette) != pcx_ok) exit_process(1);
}

void store(pool_block block, const uint8_t* source, uint32_t length) { xms_put(xms_pool[block], source, length); }

}  // namespace

void allocate_pool() {
    for (const pool_entry& entry : pool_layout) {
        xms_pool[entry.block] = xms_alloc(entry.kb);
        if (xms_pool[entry.block] == 0) {
            console_printf("failed to allocate xms block for %s\n", entry.what);
            exit_process(1);
        }
    }
}

void load_models() {
    if (!load_model("tornimp.obj") || !load_model("arkku.obj")) {
        console_printf("failed to load & conv 3d model\n");
        exit_process(255);
    }
    current_model = &loaded_models[0];
}

void allocate_core_buffers() {
    console_printf("allocating coremem\n");
    palette_a = allocate_or_stop(palette_bytes, "palette_a");
    palette_b = allocate_or_stop(palette_bytes, "palette_b");
    palette_c = allocate_or_stop(palette_bytes, "palette_c");
    work_palette = allocate_or_stop(palette_bytes, "work_palette");
    image_a = static_cast<uint8_t*>(ge_malloc(frame_bytes));
    if (!image_a) {
        console_printf("failed to allocate \n");
        exit_process(1);
    }
    fb = static_cast<uint8_t*>(ge_malloc(frame_bytes));
    if (!fb) {
        console_printf("failed to allocate fb\n");
        exit_process(1);
    }
}

void load_pictures() {
    console_printf("loading pcx...\n");

    const char* logos[] = {"lo1.pcx", "lo2.pcx", "lo3.pcx", "lo4.pcx"};
    const pool_block logo_blocks[] = {pool_lo1, pool_lo2, pool_lo3, pool_lo4};
    for (int i = 0; i < 4; ++i) {
        decode(logos[i], image_a, 320, 200, work_palette);
        store(logo_blocks[i], image_a, frame_bytes);
    }
    decode("logoref.pcx", image_a, 320, 200, work_palette);
    store(pool_logoref_palette, work_palette, palette_bytes);
    set_palette(work_palette);  // shown at once, while the console still holds the log

    image_b = allocate_or_stop(credits_bytes, "credits buffer");
    decode("credits.pcx", image_b, 320, 34, palette_a);
    store(pool_credits, image_b, credits_bytes);
    ge_free(image_b);
    image_b = nullptr;

    // One buffer for the rest: a smaller picture leaves the remains of the
    // earlier ones behind it, and the whole buffer is stored every time, so
    // what C holds at first is visible in the blocks (and on screen, where a
    // scene merges a whole block). The DOS heap handed C the block that A was
    // released from; C starts with A's bytes so the blocks are the same on
    // every run and every build, instead of whatever this heap leaves there.
    image_c = allocate_or_stop(frame_bytes, "city buffer");
    std::memcpy(image_c, image_a, frame_bytes);
    ge_free(image_a);
    image_a = nullptr;
    struct picture {
        const char* name;
        uint16_t width, height;
        uint8_t* palette;
        pool_block block;
    };
    const picture pictures[] = {
        {"citybg.pcx", 272, 160, palette_a, pool_citybg}, {"cityfa.pcx", 213, 142, palette_b, pool_cityfa},
        {"cityne.pcx", 272, 150, palette_c, pool_cityne}, {"cityfg.pcx", 272, 104, palette_c, pool_cityfg},
        {"sea.pcx", 320, 200, work_palette, pool_sea},    {"skymask.pcx", 320, 200, work_palette, pool_skymask},
        {"skym.pcx", 320, 200, work_palette, pool_skym},  {"sk1.pcx", 300, 200, work_palette, pool_sk1},
        {"sk2.pcx", 300, 200, work_palette, pool_sk2},    {"sk3.pcx", 300, 200, work_palette, pool_sk3},
    };
    for (const picture& p : pictures) {
        decode(p.name, image_c, p.width, p.height, p.palette);
        store(p.block, image_c, frame_bytes);
        if (p.block == pool_skym) store(pool_skym_palette, work_palette, palette_bytes);
    }
    store(pool_sk3_palette, work_palette, palette_bytes);
    ge_free(image_c);
    image_c = nullptr;
}

void release_pool() {
    for (uint16_t& handle : xms_pool) {
        if (handle) xms_free(handle);
        handle = 0;
    }
}

void release_core_buffers() {
    ge_free(fb);
    ge_free(vga_buffer);
    ge_free(palette_a);
    ge_free(palette_b);
    ge_free(palette_c);
    free_models();
    ge_free(work_palette);
    fb = vga_buffer = palette_a = palette_b = palette_c = work_palette = nullptr;
}
