#pragma once
// A strict reader for the tests: decodes a PCX the way the show does
// (header skipped, packets until width x height pixels, one marker byte,
// 768 palette bytes) and records what a standard reader would object to.

#include <cstdint>
#include <string>
#include <vector>

struct pcx_read {
    bool ok = false;
    std::string error;
    int header_width = 0, header_height = 0, bytes_per_line = 0, planes = 0, bits = 0;
    int manufacturer = 0, encoding = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette8;  // as stored, 8-bit
    bool runs_cross_lines = false;  // some run straddles a scan-line end
    uint8_t marker = 0;
    size_t trailing_bytes = 0;  // after the palette
};

inline pcx_read read_pcx(const std::vector<uint8_t>& file, int width, int height) {
    pcx_read r;
    if (file.size() < 128) {
        r.error = "shorter than the header";
        return r;
    }
    auto u16 = [&](size_t at) { return file[at] | (file[at + 1] << 8); };
    r.manufacturer = file[0];
    r.encoding = file[2];
    r.bits = file[3];
    r.header_width = u16(8) - u16(4) + 1;
    r.header_height = u16(10) - u16(6) + 1;
    r.planes = file[65];
    r.bytes_per_line = u16(66);
    size_t at = 128;
    size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
    while (r.pixels.size() < total) {
        if (at >= file.size()) {
            r.error = "pixel data ends early";
            return r;
        }
        uint8_t b = file[at++];
        size_t run = 1;
        uint8_t value = b;
        if ((b & 0xC0) == 0xC0) {
            if (at >= file.size()) {
                r.error = "run without its value";
                return r;
            }
            run = b & 0x3F;
            value = file[at++];
        }
        size_t line_left = static_cast<size_t>(width) - r.pixels.size() % static_cast<size_t>(width);
        if (run > line_left) r.runs_cross_lines = true;
        for (size_t k = 0; k < run; ++k) r.pixels.push_back(value);
    }
    if (r.pixels.size() != total) {
        r.error = "a run reaches past the last pixel";
        return r;
    }
    if (file.size() - at < 769) {
        r.error = "no room for the marker and palette";
        return r;
    }
    r.marker = file[at++];
    r.palette8.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 768);
    r.trailing_bytes = file.size() - at - 768;
    r.ok = true;
    return r;
}
