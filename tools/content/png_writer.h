#pragma once
// PNG output through libpng, written without compression and without a
// time stamp so the bytes depend on nothing but the pixels.

#include <cstdint>
#include <string>
#include <vector>

// `channels` 3 (RGB) or 4 (RGBA), 8 bits each, rows top to bottom.
std::vector<uint8_t> encode_png(int width, int height, int channels, const std::vector<uint8_t>& samples);
