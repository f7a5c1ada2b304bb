#pragma once
// The picture decoder: one 256-colour run-length PCX file into palette
// indices and a 6-bit palette. The caller gives the size; the file's header
// is never read. The whole file passes through the caller's file buffer (the
// show's `fb`), so every load clobbers it.

#include <cstdint>

constexpr uint16_t pcx_header_bytes = 128;
constexpr uint16_t pcx_max_file_bytes = 64000;  // the size of a file buffer (fb)
constexpr int pcx_palette_bytes = 768;

// Files read since start-up; every 20th prints a progress dot.
extern uint16_t pcx_load_count;
// Back to program start: no file read yet.
void pcx_reset();

// pcx_load results.
constexpr int16_t pcx_ok = 0;
constexpr int16_t pcx_cannot_open = -1;
constexpr int16_t pcx_too_long = -2;
constexpr int16_t pcx_truncated = -3;

// Reads `name` into `file_buffer` (pcx_max_file_bytes bytes) and decodes it
// into `pixels` (width x height bytes, the product taken in 16 bits) and
// `palette` (768 bytes). A file that cannot be read, is longer than the file
// buffer, or ends before its pixels and palette are complete is reported
// with one line on the error stream and a negative result; nothing is read
// past the file's bytes or written past the file buffer, `pixels` or
// `palette`.
int16_t load_pcx(const char* name, uint8_t* file_buffer, uint8_t* pixels, uint16_t width, uint16_t height,
                 uint8_t* palette);

// The decoding step alone, on a file already in memory.
int16_t decode_pcx(const uint8_t* file, uint16_t file_length, uint8_t* pixels, uint16_t width, uint16_t height,
                   uint8_t* palette);
