/*
 * Reads a PCX picture whole into the caller's buffer, then expands its run-length packets into
 * pixels and takes the palette that follows them. load_pcx handles the file and the error
 * messages, and passes the bytes to decode_pcx, which works on memory alone. The one shared state
 * is the load counter.
 */
#include "assets/pcx.h"

#include <cstdio>

#include "common/fatal.h"
#include "common/files.h"
#include "common/whole_file.h"
#include "platform/vga.h"

uint16_t pcx_load_count = 0;

void pcx_reset() { pcx_load_count = 0; }

int16_t decode_pcx(const uint8_t* file, uint16_t file_length, uint8_t* pixels, uint16_t width, uint16_t height,
                   uint8_t* palette) {
    // The product wraps at 16 bits: 320 x 200 gives 64000, but 256 x 256 gives 0.
    const uint16_t pixel_count = static_cast<uint16_t>(uint32_t{width} * height);
    uint32_t pos = pcx_header_bytes;
    uint32_t stored = 0;

    // The count is tested only between packets, so even an empty picture
    // consumes one packet; a run never stores past the last pixel.
    do {
        if (pos >= file_length) return pcx_truncated;
        const uint8_t b = file[pos++];
        // Two set top bits mark a run whose length is the low six bits: C5 07 stores five 7s.
        // Other bytes are single pixels.
        if ((b & 0xC0) == 0xC0) {
            if (pos >= file_length) return pcx_truncated;
            const uint8_t value = file[pos++];
            for (uint8_t run = b & 0x3F; run > 0 && stored < pixel_count; --run) pixels[stored++] = value;
        } else if (stored < pixel_count) {
            pixels[stored++] = b;
        }
    } while (stored < pixel_count);

    ++pos;  // the palette marker, whatever its value
    if (pos + pcx_palette_bytes > file_length) return pcx_truncated;
    // Scales 8-bit components to 6 bits, so 255 becomes 63.
    for (int i = 0; i < pcx_palette_bytes; ++i) palette[i] = static_cast<uint8_t>(file[pos + i] >> 2);
    return pcx_ok;
}

int16_t load_pcx(const char* name, uint8_t* file_buffer, uint8_t* pixels, uint16_t width, uint16_t height,
                 uint8_t* palette) {
    GE_ASSERT(file_buffer != nullptr, "pcx");
    const whole_file file = read_whole_file(name, file_buffer, pcx_max_file_bytes);
    switch (file.status) {
        case whole_file_ok: break;
        case whole_file_cannot_open:
            std::fprintf(stderr, "load_pcx: cannot open %s: %s\n", printable_name(name).c_str(), file.why.c_str());
            return pcx_cannot_open;
        case whole_file_too_long:
            std::fprintf(stderr, "load_pcx: %s is %ld bytes, longer than %u\n", printable_name(name).c_str(),
                         file.length, unsigned{pcx_max_file_bytes});
            return pcx_too_long;
        default:
            std::fprintf(stderr, "load_pcx: cannot read %s: %s\n", printable_name(name).c_str(), file.why.c_str());
            return pcx_cannot_open;
    }
    const long length = file.length;

    // Counted before decoding, so a truncated file counts too.
    ++pcx_load_count;
    if (pcx_load_count % 20 == 0) console_printf(".");

    const int16_t result = decode_pcx(file_buffer, static_cast<uint16_t>(length), pixels, width, height, palette);
    if (result == pcx_truncated)
        std::fprintf(stderr, "load_pcx: %s ends before its pixels and palette\n", printable_name(name).c_str());
    return result;
}
