#pragma once
// The picture a VGA puts on the monitor, at the one size every capture uses:
// 640 x 400. Mode 13h is scanned out at 320 x 200 and each pixel doubled in
// both directions; text modes come out at 640 x 400 already.

#include <cstddef>
#include <cstdint>

#include "host/scanout.h"

constexpr int picture_width = 640;
constexpr int picture_height = 400;
constexpr size_t picture_pixels = static_cast<size_t>(picture_width) * picture_height;

// Blink phase of the n-th presented frame. The headless clock makes every
// frame one refresh, so the frame number stands in for the refresh count the
// desktop uses. No cursor: the show hides it while it plays.
scanout_phase frame_scanout_phase(uint32_t frame_number);

// picture_pixels pixels of 0xFFRRGGBB, rows top to bottom, no padding.
void render_picture(const vga_state& state, scanout_phase phase, uint32_t* pixels);
