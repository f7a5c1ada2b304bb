#pragma once
// The show's state that several modules write and read: the driver's frame
// loop and loading plan write it, the scenes draw with it. Plain globals, as
// the show was written: one instance of everything. Values with a single
// owner live with it instead (the tick counters with the tick clock, the
// music schedule with the music step, the model records with the model
// conversion).

#include <cstdint>

// ---- frame loop and scene clock ----
extern int16_t scene;              // 0..8; 2 at program start
extern int16_t scene_init;         // 1: entry actions still to run
extern int32_t scene_start_ticks;  // ticks when the entry actions finished
extern int32_t scene_time;         // written by each frame function
extern int16_t demo_running;       // loop continues while non-zero
extern int16_t presentation_mode;  // 1 after the argument "p"

// ---- core buffers (allocated by the loading plan) ----
constexpr int frame_bytes = 64000;
constexpr int palette_bytes = 768;
extern uint8_t* vga_buffer;  // the composed frame
extern uint8_t* fb;          // the scenes' work frame and the PCX file buffer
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

// The frame loop's and the scene clock's values back to their program-start
// values.
// The buffers and the pool handles are the loading plan's: it releases and
// clears them when the show shuts down.
void show_state_reset();
