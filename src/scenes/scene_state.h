#pragma once
// What the scenes keep between frames and visits, and their fixed texts and
// figures: visible here for scenes_reset() and for the tests.

#include <cstdint>

// ---- scene 0 ----
constexpr int scene0_text_area = 400;  // bytes of each text area, zero-padded
extern const char terminal_text[scene0_text_area];
extern const char greeting_text[scene0_text_area];
extern const char block_art[];   // 13 lines of 46 characters, each with '\n'
extern const char banner_art[];  // 7 lines of 69 characters, each with '\n'

// ---- scenes 1 and 2 ----
extern int16_t block_scroll_x;
extern int16_t block_scroll_y;
extern uint16_t lettering[20][72];
constexpr uint8_t logo_transparent = 19;
// The tunnel's radius is the magnitude of a 16-bit value: 0..32768. Its
// square root as the tunnel takes it, from its table.
constexpr int32_t tunnel_radius_max = 32768;
double tunnel_radius_root(int32_t radius);

// ---- scenes 3 and 4 ----
extern int16_t credits_height;
extern int16_t sky_phase;
extern int32_t sky_start;

// ---- scene 8 ----
extern float piece_shrink_x;
extern float piece_shrink_y;

// Per-module returns to the program-start values.
void scene12_reset();
void scene34_reset();
void scene8_reset();
