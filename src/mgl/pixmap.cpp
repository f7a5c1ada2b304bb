#include "mgl/pixmap.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/files.h"
#include "common/memory.h"
#include "mgl/ramp.h"

namespace {

// Reads one decimal integer the way "%d" does (leading white space, optional
// sign), without the undefined behaviour of an overflowing scanf: values
// beyond the 32-bit range saturate. False when no digits follow.
bool read_int(const char*& p, long& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return false;
    out = v;
    p = end;
    return true;
}

bool read_rgb(std::FILE* f, uint8_t rgb[3]) {
    for (int k = 0; k < 3; ++k) {
        const int c = std::fgetc(f);
        if (c == EOF) return false;
        rgb[k] = static_cast<uint8_t>(c);
    }
    return true;
}

pixmap* fail(pixmap* pm, const char* message, const char* name) {
    std::fprintf(stderr, message, name);
    if (pm->file) std::fclose(pm->file);
    ge_free(pm);
    return nullptr;
}

// Shift counts as the 16-bit original's processor took them (low 5 bits).
int shift_count(int16_t s) { return static_cast<uint16_t>(s) & 31; }

}  // namespace

pixmap* pixmap_load(const char* name) {
    pixmap* pm = static_cast<pixmap*>(ge_calloc(1, sizeof(pixmap)));
    if (!pm) return nullptr;
    pm->file = open_regular_file(name);
    if (!pm->file) return fail(pm, "failed to open texture: %s\n", name);

    // Three counted header lines, comments skipped; a line longer than the
    // buffer is taken in pieces, each piece counting as a line.
    char line[64];
    int counted = 0;
    long width = 0, height = 0;
    while (counted < 3) {
        if (!std::fgets(line, sizeof line, pm->file)) return fail(pm, "invalid pixmap: %s\n", name);
        if (line[0] == '#') continue;
        const char* p = line;
        long maxval = 0;
        bool ok;
        switch (counted) {
            case 0: ok = line[0] == 'P' && line[1] == '6'; break;
            case 1: ok = read_int(p, width) && read_int(p, height); break;
            default: ok = read_int(p, maxval) && maxval == 255; break;
        }
        if (!ok) return fail(pm, "invalid pixmap: %s\n", name);
        ++counted;
    }
    // The texel array is one block sized width x height in 16 bits: a size
    // that would wrap is refused rather than read past a short array.
    if (width < 0 || height < 0 || width > 32767 || height > 32767 || width * height > pixmap_max_texels)
        return fail(pm, "invalid pixmap: %s\n", name);
    pm->width = static_cast<int16_t>(width);
    pm->height = static_cast<int16_t>(height);

    const long start = std::ftell(pm->file);
    const uint16_t pixels = static_cast<uint16_t>(pm->width * pm->height);
    for (uint16_t i = 0; i < pixels; ++i) {
        uint8_t rgb[3];
        if (!read_rgb(pm->file, rgb)) return fail(pm, "unexpected EOF while reading: %s\n", name);
        if (ramp_find_color(rgb[0], rgb[1], rgb[2]) == -1) ramp_add_color(rgb[0], rgb[1], rgb[2]);
    }
    std::fseek(pm->file, start, SEEK_SET);
    return pm;
}

uint8_t* pixmap_load_pixels(pixmap* pm) {
    if (pm->texels || !pm->file) return pm->texels;
    const uint16_t pixels = static_cast<uint16_t>(pm->width * pm->height);
    pm->texels = static_cast<uint8_t*>(ge_malloc(pixels));
    if (!pm->texels) return nullptr;
    for (uint16_t i = 0; i < pixels; ++i) {
        uint8_t rgb[3] = {0, 0, 0};  // a file cut short since the first pass reads as black
        read_rgb(pm->file, rgb);
        pm->texels[i] = static_cast<uint8_t>(ramp_lookup(rgb[0], rgb[1], rgb[2]));
    }
    std::fclose(pm->file);
    pm->file = nullptr;
    return pm->texels;
}

void pixmap_free(pixmap* pm) {
    if (!pm) return;
    if (pm->file) std::fclose(pm->file);
    ge_free(pm->texels);
    ge_free(pm);
}

pixmap* pixmap_checker(int16_t width, int16_t height, int16_t xshift, int16_t yshift, int16_t c0, int16_t c1) {
    const int32_t texel_count = static_cast<int32_t>(width) * height;
    if (texel_count < 0 || texel_count > pixmap_max_texels) return nullptr;
    pixmap* pm = static_cast<pixmap*>(ge_calloc(1, sizeof(pixmap)));
    if (!pm) return nullptr;
    pm->width = width;
    pm->height = height;
    pm->texels = static_cast<uint8_t*>(ge_malloc(static_cast<uint16_t>(texel_count)));
    if (!pm->texels) {
        ge_free(pm);
        return nullptr;
    }
    const int xs = shift_count(xshift), ys = shift_count(yshift);
    uint8_t* out = pm->texels;
    for (int16_t y = 0; y < height; ++y)
        for (int16_t x = 0; x < width; ++x)
            *out++ = static_cast<uint8_t>((((y >> ys) & 1) == ((x >> xs) & 1)) ? c0 : c1);
    return pm;
}
