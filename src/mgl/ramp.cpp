/*
 * Collects distinct base colours and divides a 256-entry palette into equal brightness ramps, one
 * per colour, each rising from black. All functions share the one global table. Colours must be
 * added before ramp_build, and lookups follow it, since they return the palette index where a
 * colour's ramp begins.
 */
#include "mgl/ramp.h"

ramp_module ramps;

void ramp_reset() { ramps = ramp_module{}; }

// Does not check for duplicates, and a repeated colour would use up a ramp, so callers try
// ramp_find_color first.
int16_t ramp_add_color(int16_t r, int16_t g, int16_t b) {
    if (ramps.base_count >= 256) return -1;
    uint8_t* c = ramps.base[ramps.base_count];
    c[0] = static_cast<uint8_t>(r);
    c[1] = static_cast<uint8_t>(g);
    c[2] = static_cast<uint8_t>(b);
    ++ramps.base_count;
    return 0;
}

int16_t ramp_find_color(int16_t r, int16_t g, int16_t b) {
    // Narrowed as ramp_add_color stores them, so both sides compare as bytes.
    const uint8_t rr = static_cast<uint8_t>(r), gg = static_cast<uint8_t>(g), bb = static_cast<uint8_t>(b);
    for (uint16_t i = 0; i < ramps.base_count; ++i) {
        const uint8_t* c = ramps.base[i];
        if (c[0] == rr && c[1] == gg && c[2] == bb) return static_cast<int16_t>(i);
    }
    return -1;
}

int16_t ramp_build() {
    if (ramps.base_count == 0) return -1;
    // Three colours give 85 levels each, with ramps starting at 0, 85 and 170.
    ramps.levels = static_cast<int16_t>(256 / ramps.base_count);
    // Above 128 colours there is no room for shading; this branch also keeps levels - 1 below from
    // being a zero divisor.
    if (ramps.levels == 1) {
        for (uint16_t i = 0; i < ramps.base_count; ++i) {
            for (int k = 0; k < 3; ++k) ramps.palette[i][k] = ramps.base[i][k];
            ramps.ramp_start[i] = static_cast<int16_t>(i);
        }
        ramps.palette_size = static_cast<int16_t>(ramps.base_count);
        return ramps.palette_size;
    }
    int16_t entry = 0;
    for (uint16_t i = 0; i < ramps.base_count; ++i) {
        ramps.ramp_start[i] = entry;
        // 8.8 fixed-point steps in 16 bits: entry j is floor(j x step / 256),
        // so the last entry stays just below the base colour.
        uint16_t step[3], acc[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            step[k] = static_cast<uint16_t>(static_cast<uint16_t>(ramps.base[i][k] * 256) /
                                            static_cast<uint16_t>(ramps.levels - 1));
        // With 85 levels, channel 255 steps by 65280 / 84 = 777 and ends at 65268 >> 8 = 254.
        for (int16_t j = 0; j < ramps.levels; ++j) {
            for (int k = 0; k < 3; ++k) {
                ramps.palette[entry][k] = static_cast<uint8_t>(acc[k] >> 8);
                acc[k] = static_cast<uint16_t>(acc[k] + step[k]);
            }
            ++entry;
        }
    }
    ramps.palette_size = entry;
    return entry;
}

uint8_t* ramp_palette() { return &ramps.palette[0][0]; }
int16_t ramp_palette_size() { return ramps.palette_size; }

int16_t ramp_lookup(int16_t r, int16_t g, int16_t b) {
    const int16_t i = ramp_find_color(r, g, b);
    return i < 0 ? static_cast<int16_t>(-1) : ramps.ramp_start[i];
}

int16_t ramp_levels() { return ramps.levels; }
