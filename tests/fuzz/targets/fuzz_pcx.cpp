// The picture decoder on arbitrary bytes. The first four bytes choose the
// picture size, the fifth how the file reaches the decoder (bit 0: through a
// file and fb, as start-up loads it; bit 1: padded to 63997..64004 bytes by
// bits 2..4, around the size of fb); the rest is the file. Every buffer,
// fb included, is allocated at its exact size so AddressSanitizer sees any
// byte read or written outside it, and every result is checked against a
// plain decoder written from the file format.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/pcx.h"
#include "fuzz_support.h"

namespace {

struct reference_result {
    int16_t code;
    std::vector<uint8_t> pixels;
    uint8_t palette[768];
};

// Packet by packet, the count tested between packets; the palette follows
// the marker byte after the last packet.
reference_result reference_decode(const std::vector<uint8_t>& file, uint16_t width, uint16_t height) {
    reference_result r{pcx_ok, std::vector<uint8_t>(static_cast<uint16_t>(width * height)), {}};
    const size_t count = r.pixels.size();
    size_t pos = 128, produced = 0;
    do {
        if (pos >= file.size()) return r.code = pcx_truncated, r;
        const uint8_t b = file[pos++];
        size_t run = 1;
        uint8_t value = b;
        if (b >= 192) {
            if (pos >= file.size()) return r.code = pcx_truncated, r;
            run = b & 63;
            value = file[pos++];
        }
        for (size_t k = 0; k < run; ++k, ++produced)
            if (produced < count) r.pixels[produced] = value;
    } while (produced < count);
    pos += 1;
    if (pos + 768 > file.size()) return r.code = pcx_truncated, r;
    for (int i = 0; i < 768; ++i) r.palette[i] = file[pos + i] >> 2;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint16_t width = static_cast<uint16_t>(1 + (data[0] | (data[1] << 8)) % 320);
    const uint16_t height = static_cast<uint16_t>(1 + (data[2] | (data[3] << 8)) % 200);
    const uint8_t how = data[4];
    std::vector<uint8_t> bytes(data + 5, data + size);
    if (how & 2) bytes.resize(63997 + ((how >> 2) & 7), 0);
    if (bytes.size() > 65535) bytes.resize(65535);

    const reference_result expected = reference_decode(bytes, width, height);
    const size_t pixel_bytes = size_t{width} * height;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(pixel_bytes));
    uint8_t* palette = static_cast<uint8_t*>(std::malloc(768));
    int16_t r;
    if (how & 1) {
        static uint8_t* exact_fb = static_cast<uint8_t*>(std::malloc(pcx_max_file_bytes));
        const std::string& path = fuzz::write_scratch(bytes.data(), bytes.size(), ".pcx");
        r = load_pcx(path.c_str(), exact_fb, pixels, width, height, palette);
        // A file that does not fit fb is refused before anything is read.
        if (bytes.size() > pcx_max_file_bytes && r != pcx_too_long) std::abort();
    } else {
        // An in-memory file of exactly its own length.
        uint8_t* file = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
        if (!bytes.empty()) std::memcpy(file, bytes.data(), bytes.size());
        r = decode_pcx(file, static_cast<uint16_t>(bytes.size()), pixels, width, height, palette);
        std::free(file);
        if (r == pcx_too_long) std::abort();  // only a file on disk can be too long
    }
    if (r != pcx_too_long) {
        if (r != expected.code) std::abort();
        if (r == pcx_ok && (std::memcmp(pixels, expected.pixels.data(), pixel_bytes) != 0 ||
                            std::memcmp(palette, expected.palette, 768) != 0))
            std::abort();
    }
    std::free(pixels);
    std::free(palette);
    return 0;
}
