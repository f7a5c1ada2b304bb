#pragma once
// Textures: 8-bit texels, each a ramp start. A binary PPM file is read in two
// passes around the ramp build (colours first, texels after), and
// checkerboards are made from ramp starts that already exist.

#include <cstdint>
#include <cstdio>

struct pixmap {
    int16_t width;
    int16_t height;
    uint8_t* texels;  // width x height, row-major; null until realised
    std::FILE* file;  // a loaded file, at its first pixel byte, until the texels are read
};

// Largest texel count a texture may have: the array is one block whose size
// is width x height formed in 16 bits.
constexpr int32_t pixmap_max_texels = 0xFFFF;

// Reads the header and registers the file's colours as base colours. Null,
// after one line naming the file on the error stream, when the file cannot be
// opened, its header is not the three-line "P6" / "w h" / "255" form, its
// size has more than pixmap_max_texels texels, or its pixel data is short.
pixmap* pixmap_load(const char* name);
// Maps the pixels to ramp starts (255 for colours without a ramp) and closes
// the file. Null when the texels cannot be allocated.
uint8_t* pixmap_load_pixels(pixmap* pm);
void pixmap_free(pixmap* pm);
// Texel (x, y) is c0 where the square parities of x >> xshift and y >> yshift
// agree, else c1. Null when an allocation fails or the size is negative or
// above pixmap_max_texels texels.
pixmap* pixmap_checker(int16_t width, int16_t height, int16_t xshift, int16_t yshift, int16_t c0, int16_t c1);
