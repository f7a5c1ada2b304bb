// tex.ppm: the texture for the build that takes scene 7's texture from a
// file. Every distinct colour becomes a shading ramp of 256 / n entries, so
// the picture keeps to six colours: 42 shades each.

#include <array>
#include <string>

#include "content.h"

namespace {

constexpr int size = 128;
constexpr int tile = 32;

using rgb8 = std::array<uint8_t, 3>;
constexpr rgb8 red{212, 28, 44};
constexpr rgb8 white{244, 240, 232};
constexpr rgb8 gold{248, 196, 48};
constexpr rgb8 blue{40, 76, 204};
constexpr rgb8 pink{244, 124, 176};
constexpr rgb8 navy{24, 32, 96};

// A checkerboard of 32-texel tiles, each holding a diamond with a ring of
// the opposite tone and a dot at its heart; it tiles seamlessly at 128.
rgb8 texel(int x, int y) {
    int tx = x / tile, ty = y / tile;
    int lx = x % tile - tile / 2, ly = y % tile - tile / 2;      // -16..15
    int ax = lx < 0 ? -lx - 1 : lx, ay = ly < 0 ? -ly - 1 : ly;  // symmetric 0..15
    bool dark_tile = (tx + ty) % 2 == 1;
    int diamond = ax + ay;
    if (diamond <= 2) return dark_tile ? white : navy;
    if (diamond <= 7) return dark_tile ? gold : blue;
    if (diamond <= 9) return pink;
    return dark_tile ? red : white;
}

}  // namespace

std::vector<uint8_t> texture_ppm() {
    std::string header = "P6\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            rgb8 c = texel(x, y);
            out.insert(out.end(), c.begin(), c.end());
        }
    }
    return out;
}
