#include "pcx_writer.h"

namespace {

void put16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<uint8_t> encode_pcx(const canvas& picture, const palette6& palette) {
    std::vector<uint8_t> out(128, 0);
    out[0] = 0x0A;  // ZSoft
    out[1] = 5;     // version 3.0 and later, with a 256-colour palette
    out[2] = 1;     // run-length encoding
    out[3] = 8;     // bits per pixel per plane
    put16(out, 4, 0);
    put16(out, 6, 0);
    put16(out, 8, picture.width - 1);
    put16(out, 10, picture.height - 1);
    put16(out, 12, 72);
    put16(out, 14, 72);
    out[65] = 1;                    // planes
    put16(out, 66, picture.width);  // bytes per line: exactly the width
    put16(out, 68, 1);              // colour palette
    put16(out, 70, picture.width);
    put16(out, 72, picture.height);

    // Runs stay within a scan line, as standard readers expect; the show's
    // decoder would accept runs across lines too.
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width);
        int x = 0;
        while (x < picture.width) {
            uint8_t value = row[x];
            int run = 1;
            while (x + run < picture.width && run < 63 && row[x + run] == value) ++run;
            if (run == 1 && value < 0xC0) {
                out.push_back(value);
            } else {
                out.push_back(static_cast<uint8_t>(0xC0 | run));
                out.push_back(value);
            }
            x += run;
        }
    }
    out.push_back(0x0C);
    for (const rgb6& c : palette.entry) {
        out.push_back(static_cast<uint8_t>(c.r << 2));
        out.push_back(static_cast<uint8_t>(c.g << 2));
        out.push_back(static_cast<uint8_t>(c.b << 2));
    }
    return out;
}
