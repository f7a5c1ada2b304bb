// The picture decoder on arbitrary bytes: the first four bytes choose the
// picture size, the rest is the file. Every buffer is allocated at its exact
// size so AddressSanitizer sees any byte read or written outside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint16_t width = static_cast<uint16_t>(1 + (data[0] | (data[1] << 8)) % 320);
    const uint16_t height = static_cast<uint16_t>(1 + (data[2] | (data[3] << 8)) % 200);
    data += 4;
    size -= 4;
    if (size > 65535) size = 65535;
    uint8_t* file = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(file, data, size);
    const size_t pixel_bytes = static_cast<size_t>(width) * height;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(pixel_bytes));
    uint8_t* palette = static_cast<uint8_t*>(std::malloc(768));
    const int16_t r = decode_pcx(file, static_cast<uint16_t>(size), pixels, width, height, palette);
    if (r == pcx_ok) {
        for (int i = 0; i < 768; ++i)
            if (palette[i] > 63) std::abort();  // the palette is 6-bit by promise
    } else if (r != pcx_truncated && r != pcx_too_long && r != pcx_cannot_open) {
        std::abort();
    }
    std::free(file);
    std::free(pixels);
    std::free(palette);
    return 0;
}
