#pragma once
// Every data file the show reads, made by the generators below. Each
// picture comes with the palette written into its file; `display palette`
// comments name the palette the show actually shows it under.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

// ---- logo (scene 1): shown under the logoref palette ----
constexpr int logo_transparent = 19;
constexpr int logo_backplate_top = 43;  // lo3 rows 43..135
constexpr int logo_layer_top = 63;      // lo1, lo2, lo4 rows 63..135
constexpr int logo_layer_bottom = 135;
palette6 logo_palette();
// layer 1..4 = lo1..lo4
canvas logo_layer(int layer);
// logoref.pcx: the assembled logo over its backdrop (only the palette is kept).
canvas logo_reference();

// ---- city (scene 3): all under the citybg palette ----
constexpr int city_front_transparent = 16;
constexpr int city_near_period = 272;
constexpr int city_front_period = 240;
palette6 city_palette();
canvas city_sky();                    // citybg 272 x 160
canvas city_far();                    // cityfa 213 x 142 (shape only)
canvas city_near(int x_origin = 0);   // cityne 272 x 150, 0 transparent
canvas city_front(int x_origin = 0);  // cityfg 272 x 104, 16 transparent
canvas credits_strip();               // credits 320 x 34
// The scene copies the first 40000 bytes of citybg straight to the screen
// at a 320-byte stride: the sky is painted in that screen space.
constexpr int city_sky_screen_rows = 125;

// ---- sea and sky (scene 4): under the skym palette ----
constexpr int sea_still_rows = 70;
constexpr int sea_edge_row = 16;
palette6 sky_palette();
canvas sea_picture(int x_origin = 0);  // sea 320 x 200
canvas sky_picture();                  // skym 320 x 200
canvas sky_mask(int x_origin = 0);     // skymask 320 x 200
constexpr int sky_mask_max = 6;        // largest value subtracted
constexpr int sky_ramp_first = 95;     // ten ramps of 16, darkest first
constexpr int sky_ramp_count = 10;
constexpr int sky_ramp_levels = 16;
constexpr int sky_lowest_level = 8;  // sky pixels keep this much headroom

// ---- sky pictures (scene 8): under the sk3 palette ----
struct piece_rect {
    int x, y, width, height;
};
// The source rectangles scene 8 cuts its six flying pieces from.
constexpr std::array<piece_rect, 6> party_pieces = {{
    {0, 0, 84, 50},
    {8, 150, 37, 50},
    {180, 150, 38, 50},
    {246, 150, 54, 50},
    {70, 42, 52, 68},
    {70, 160, 34, 39},
}};
palette6 party_palette();
canvas party_background();  // sk1 300 x 200
canvas party_overlay();     // sk2 300 x 200, 0 transparent
canvas party_sprites();     // sk3 300 x 200, 0 outside the pieces

// ---- models (scene 6), texture, icon ----
std::string tower_obj();
std::string tower_mtl();
std::string chest_obj();
std::string chest_mtl();
std::vector<uint8_t> texture_ppm();  // tex.ppm, 128 x 128, at most 64 colours
std::vector<uint8_t> icon_png();     // goodenough.png, 64 x 64 RGBA
std::vector<uint8_t> icon_rgba();    // its pixels, R G B A a pixel, rows top down

struct content_file {
    std::string name;
    std::vector<uint8_t> bytes;
};
// Every file, in a fixed order.
std::vector<content_file> all_content();

// PNG previews of every picture through the palette the show displays it
// under, plus a few composites of how the scenes put them together.
// `scale` blows every pixel up to scale x scale.
std::vector<content_file> preview_images(int scale = 1);
