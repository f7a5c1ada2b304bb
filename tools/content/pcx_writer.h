#pragma once
// 256-colour PCX files as the show reads them: a standard 128-byte header
// with the true size, one plane of 8 bits, run-length encoded scan lines of
// exactly `width` bytes (no padding, also for odd widths), then the marker
// 0x0C and the palette with 8-bit components.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas.h"

// The show's decoder reads the whole file into one 64000-byte buffer.
constexpr size_t pcx_max_file_bytes = 64000;

std::vector<uint8_t> encode_pcx(const canvas& picture, const palette6& palette);
