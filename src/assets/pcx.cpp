#include "assets/pcx.h"

#include <cstdio>
#include <string>

#include "common/files.h"

#include "common/fatal.h"
#include "imfplay/demo_state.h"
#include "platform/vga.h"

uint16_t pcx_load_count = 0;

int16_t decode_pcx(const uint8_t* file, uint16_t file_length, uint8_t* pixels, uint16_t width,
                   uint16_t height, uint8_t* palette) {
    const uint16_t pixel_count = static_cast<uint16_t>(uint32_t{width} * height);
    uint32_t pos = pcx_header_bytes;
    uint32_t stored = 0;

    // The count is tested only between packets, so even an empty picture
    // consumes one packet; a run never stores past the last pixel.
    do {
        if (pos >= file_length) return pcx_truncated;
        const uint8_t b = file[pos++];
        if ((b & 0xC0) == 0xC0) {
            if (pos >= file_length) return pcx_truncated;
            const uint8_t value = file[pos++];
            for (uint8_t run = b & 0x3F; run > 0 && stored < pixel_count; --run)
                pixels[stored++] = value;
        } else if (stored < pixel_count) {
            pixels[stored++] = b;
        }
    } while (stored < pixel_count);

    ++pos;  // the palette marker, whatever its value
    if (pos + palette_bytes > file_length) return pcx_truncated;
    for (int i = 0; i < palette_bytes; ++i) palette[i] = static_cast<uint8_t>(file[pos + i] >> 2);
    return pcx_ok;
}

int16_t load_pcx(const char* name, uint8_t* pixels, uint16_t width, uint16_t height,
                 uint8_t* palette) {
    GE_ASSERT(fb != nullptr, "pcx");
    std::string why;
    std::FILE* f = open_regular_file(name, &why);
    if (!f) {
        std::fprintf(stderr, "load_pcx: cannot open %s: %s\n", printable_name(name).c_str(), why.c_str());
        return pcx_cannot_open;
    }
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        std::fprintf(stderr, "load_pcx: cannot read %s\n", printable_name(name).c_str());
        return pcx_cannot_open;
    }
    if (length > pcx_max_file_bytes) {
        std::fclose(f);
        std::fprintf(stderr, "load_pcx: %s is %ld bytes, longer than %u\n", name, length,
                     unsigned{pcx_max_file_bytes});
        return pcx_too_long;
    }
    const size_t got = std::fread(fb, 1, static_cast<size_t>(length), f);
    std::fclose(f);
    if (got != static_cast<size_t>(length)) {
        std::fprintf(stderr, "load_pcx: cannot read %s\n", name);
        return pcx_cannot_open;
    }

    ++pcx_load_count;
    if (pcx_load_count % 20 == 0) console_printf(".");

    const int16_t result =
        decode_pcx(fb, static_cast<uint16_t>(length), pixels, width, height, palette);
    if (result == pcx_truncated)
        std::fprintf(stderr, "load_pcx: %s ends before its pixels and palette\n", name);
    return result;
}
