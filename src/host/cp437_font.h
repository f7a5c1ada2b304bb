#pragma once
// The 8 x 8 code page 437 font the desktop draws the text screen with,
// generated at build time from the Debian console fonts (tools/font).

#include <cstdint>

// Row r of code c is cp437_font[c][r]; bit 7 is the leftmost pixel.
extern const uint8_t cp437_font[256][8];
// The Unicode character each code draws (0x0000 for code 0, which is blank).
extern const uint16_t cp437_unicode[256];
// Which source font drew each code (its position on the builder's command
// line), or cp437_drawn_here for the glyphs the builder draws itself.
extern const int8_t cp437_glyph_origin[256];
constexpr int8_t cp437_drawn_here = 127;
