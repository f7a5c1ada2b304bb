#pragma once
// Palette ramps: up to 256 base colours, each given a run of consecutive
// palette entries from black up to (just below) the colour. A shaded pixel
// is its ramp start plus the intensity scaled to the ramp length.

#include <cstdint>

struct ramp_module {
    uint8_t base[256][3];
    uint16_t base_count;
    int16_t ramp_start[256];
    uint8_t palette[256][3];  // components 0..255; the display takes the top 6 bits
    int16_t palette_size;
    int16_t levels;
};
extern ramp_module ramps;

// Every field back to its program-start value (no colours, no palette).
void ramp_reset();
// 0, or -1 (the colour is dropped) when 256 colours are already held.
int16_t ramp_add_color(int16_t r, int16_t g, int16_t b);
// Index of the first base colour equal in all three 8-bit components, or -1.
int16_t ramp_find_color(int16_t r, int16_t g, int16_t b);
// palette_size, or -1 when there are no base colours.
int16_t ramp_build();
uint8_t* ramp_palette();
int16_t ramp_palette_size();
// Ramp start of a base colour, or -1 when it is not one.
int16_t ramp_lookup(int16_t r, int16_t g, int16_t b);
int16_t ramp_levels();
