#pragma once
// State the driver shares with the scenes, the loaders and the tick handler.
// Plain globals, as the show was written: one instance of everything.

#include <atomic>
#include <cstdint>

// ---- frame loop and scene clock ----
extern int16_t scene;              // 0..8; 2 at program start
extern int16_t scene_init;         // 1: entry actions still to run
extern int32_t scene_start_ticks;  // ticks when the entry actions finished
extern int32_t scene_time;         // written by each frame function
extern int16_t demo_running;       // loop continues while non-zero
extern int16_t presentation_mode;  // 1 after the argument "p"

// ---- tick clock ----
// Written only by the tick handler; the frame loop reads it with single
// 32-bit loads.
extern std::atomic<int32_t> ticks;
extern int32_t timer_rate;         // 560 for IMF music, 1000 for DRO
extern int32_t bios_period_count;  // standard periods at the last chaining decision
extern int32_t next_event_tick;    // music step: ticks from which the next event is due
extern uint32_t bios_chain_calls;  // how often the previous handler was called

// Reads `ticks` once.
inline int32_t read_ticks() { return ticks.load(std::memory_order_acquire); }

// ---- core buffers (allocated by the loading plan) ----
constexpr int frame_bytes = 64000;
constexpr int palette_bytes = 768;
extern uint8_t* vga_buffer;    // the composed frame
extern uint8_t* fb;            // the scenes' work frame and the PCX file buffer
extern uint8_t* work_palette;
extern uint8_t* palette_a;
extern uint8_t* palette_b;
extern uint8_t* palette_c;

// ---- extended-memory pool: eighteen blocks, named by the file they hold ----
enum pool_block : int {
    pool_lo1,
    pool_lo2,
    pool_lo3,
    pool_lo4,
    pool_credits,
    pool_logoref_palette,
    pool_citybg,
    pool_cityfa,
    pool_cityne,
    pool_cityfg,
    pool_sea,
    pool_skym,
    pool_skymask,
    pool_sk1,
    pool_sk2,
    pool_sk3,
    pool_skym_palette,
    pool_sk3_palette,
    pool_block_count
};
extern uint16_t xms_pool[pool_block_count];

// ---- converted models ----
struct model_vertex {
    float position[3];
    float normal[3];
    float color[3];
};
struct loaded_model {
    model_vertex* vertices = nullptr;  // 3 records per triangle
    int32_t triangle_count = 0;
};
extern loaded_model loaded_models[2];
extern loaded_model* current_model;
extern int16_t loaded_model_count;  // entries filled so far
