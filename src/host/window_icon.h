#pragma once
// The window's icon: the pixels of goodenough.png, generated at build time
// (tools/content/icon_source).

#include <cstdint>

constexpr int window_icon_size = 64;
// R, G, B, A for each pixel, rows top down.
extern const uint8_t window_icon_rgba[window_icon_size * window_icon_size * 4];
