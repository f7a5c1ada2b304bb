/*
 * Defines the shared globals with their program-start values. show_state_reset() repeats the first
 * six as literals, so a changed start value has to be changed in both places.
 */
#include "state/show_state.h"

int16_t scene = 2;
int16_t scene_init = 1;
int32_t scene_start_ticks = 0;
int32_t scene_time = 0;
int16_t demo_running = 1;
int16_t presentation_mode = 0;

uint8_t* vga_buffer = nullptr;
uint8_t* fb = nullptr;
uint8_t* work_palette = nullptr;
uint8_t* palette_a = nullptr;
uint8_t* palette_b = nullptr;
uint8_t* palette_c = nullptr;

uint16_t xms_pool[pool_block_count] = {};

void show_state_reset() {
    scene = 2;
    scene_init = 1;
    scene_start_ticks = 0;
    scene_time = 0;
    demo_running = 1;
    presentation_mode = 0;
}
