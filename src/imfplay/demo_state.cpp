/*
 * Defines the show's shared globals with their starting values: scene 2 with its entry actions
 * pending, a tick rate of 560 and no buffers yet.
 */
#include "imfplay/demo_state.h"

int16_t scene = 2;
int16_t scene_init = 1;
int32_t scene_start_ticks = 0;
int32_t scene_time = 0;
int16_t demo_running = 1;
int16_t presentation_mode = 0;

std::atomic<int32_t> ticks{0};
int32_t timer_rate = 560;
int32_t bios_period_count = 0;
int32_t next_event_tick = 0;
uint32_t bios_chain_calls = 0;

uint8_t* vga_buffer = nullptr;
uint8_t* fb = nullptr;
uint8_t* work_palette = nullptr;
uint8_t* palette_a = nullptr;
uint8_t* palette_b = nullptr;
uint8_t* palette_c = nullptr;

uint16_t xms_pool[pool_block_count] = {};

loaded_model loaded_models[2];
// Can be followed even before a load: the entry then has null vertices and 0 triangles.
loaded_model* current_model = &loaded_models[0];
int16_t loaded_model_count = 0;
