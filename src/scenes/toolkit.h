#pragma once
// The effect toolkit the scenes share: palettes, fades, the trigonometric
// tables, frame presentation and the interlaced merge.

#include <cstdint>

extern int8_t trig_tables[768];
// wobble_table = trig_tables, sin_table = trig_tables + 256, cos_table = + 512.
// Lookups may run past 0..255 into the neighbouring tables, as designed.
extern int8_t* const wobble_table;
extern int8_t* const sin_table;
extern int8_t* const cos_table;

extern uint8_t fade_target[768];
extern int16_t fade_restart;
extern int16_t gradient_phase_b;
extern int16_t gradient_phase_c;

void set_palette(const uint8_t* palette);
void rotate_palette(uint8_t* palette);
void fade_out_inner(uint8_t* palette);
void fade_out(uint8_t* palette);
void fade_to_white(uint8_t* palette);
void fade_in(uint8_t* palette);
void fade_from_white(uint8_t* palette);
void build_tables();
void make_gradient_palette();
void cycle_gradient_b();
void cycle_gradient_c();
void present_frame();
void present_text_frame();
void sine_mask_merge(const uint8_t* src, uint8_t* dst, int32_t row_phase, int32_t shift_index, int32_t modulus);
// Back to program-start values (fade_restart 1, phases 0).
void toolkit_reset();
