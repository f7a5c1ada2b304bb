// The generated pictures, texture and icon, checked as files: what the
// show's decoder needs, what each scene assumes about transparency,
// palettes and tiling, and that the generator gives the same bytes twice.

#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "content.h"
#include "pcx_reader.h"
#include "pcx_writer.h"

namespace {

// The generator runs once, on the first call, and the tests then share that one map. It lives
// until the process ends, so references into it stay valid across tests.
const std::map<std::string, std::vector<uint8_t>>& files() {
    static const std::map<std::string, std::vector<uint8_t>> all = [] {
        std::map<std::string, std::vector<uint8_t>> m;
        for (const content_file& f : all_content()) m[f.name] = f.bytes;
        return m;
    }();
    return all;
}

// An unknown name fails the running test but does not stop it: the caller gets a reference to a
// static empty vector, which outlives the call as the map's own entries do.
const std::vector<uint8_t>& file(const std::string& name) {
    auto it = files().find(name);
    if (it == files().end()) {
        ADD_FAILURE() << "no generated file " << name;
        static const std::vector<uint8_t> none;
        return none;
    }
    return it->second;
}

// One picture with the size the show expects. The size is handed to read_pcx and also compared
// with what the file's own header says.
struct picture_case {
    const char* name;
    int width, height;
    const char* palette_group;  // files shown under one palette share it
};

void PrintTo(const picture_case& c, std::ostream* os) { *os << c.name; }

const picture_case pictures[] = {
    {"lo1.pcx", 320, 200, "logo"},    {"lo2.pcx", 320, 200, "logo"},     {"lo3.pcx", 320, 200, "logo"},
    {"lo4.pcx", 320, 200, "logo"},    {"logoref.pcx", 320, 200, "logo"}, {"credits.pcx", 320, 34, "city"},
    {"citybg.pcx", 272, 160, "city"}, {"cityfa.pcx", 213, 142, "city"},  {"cityne.pcx", 272, 150, "city"},
    {"cityfg.pcx", 272, 104, "city"}, {"sea.pcx", 320, 200, "sky"},      {"skym.pcx", 320, 200, "sky"},
    {"skymask.pcx", 320, 200, "sky"}, {"sk1.pcx", 300, 200, "party"},    {"sk2.pcx", 300, 200, "party"},
    {"sk3.pcx", 300, 200, "party"},
};

// Looks the size up in the pictures table, so a test needs to give only the name. A name missing
// from the table is reported as a failure, and callers go on to check ok before they touch the
// pixels.
pcx_read decoded(const std::string& name) {
    for (const picture_case& p : pictures) {
        if (name == p.name) return read_pcx(file(name), p.width, p.height);
    }
    ADD_FAILURE() << "not a picture: " << name;
    return {};
}

class picture_file : public testing::TestWithParam<picture_case> {};

TEST_P(picture_file, is_a_standard_pcx_the_show_can_hold) {
    const picture_case& p = GetParam();
    const std::vector<uint8_t>& bytes = file(p.name);
    EXPECT_LE(bytes.size(), pcx_max_file_bytes) << "the decoder refuses files longer than its buffer";
    pcx_read r = read_pcx(bytes, p.width, p.height);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.manufacturer, 10);
    EXPECT_EQ(r.encoding, 1);
    EXPECT_EQ(r.bits, 8);
    EXPECT_EQ(r.planes, 1);
    EXPECT_EQ(r.header_width, p.width);
    EXPECT_EQ(r.header_height, p.height);
    EXPECT_EQ(r.bytes_per_line, p.width) << "a padded line would shear the picture";
    EXPECT_FALSE(r.runs_cross_lines);
    EXPECT_EQ(r.marker, 0x0C);
    EXPECT_EQ(r.trailing_bytes, 0u) << "the palette must be the file's last 768 bytes as well";
    // The show keeps 6 bits of each colour byte, so the low two bits must already be zero: 252
    // becomes 63 and comes back as 252, while 255 would also become 63 and come back as 252.
    for (size_t i = 0; i < r.palette8.size(); ++i) {
        ASSERT_EQ(r.palette8[i] % 4, 0) << "palette byte " << i << " loses bits in the shift to 6 bits";
    }
}

// gtest allows only letters, digits and underscores in a parameter's name, so the name is cut at
// the dot: "lo1.pcx" runs as lo1.
INSTANTIATE_TEST_SUITE_P(all, picture_file, testing::ValuesIn(pictures), [](const auto& info) {
    std::string n = info.param.name;
    return n.substr(0, n.find('.'));
});

TEST(pictures, files_shown_under_one_palette_carry_that_palette) {
    std::map<std::string, std::vector<uint8_t>> first;
    for (const picture_case& p : pictures) {
        pcx_read r = read_pcx(file(p.name), p.width, p.height);
        ASSERT_TRUE(r.ok) << p.name;
        // emplace stores a palette only for the first file of a group. For later files it leaves
        // the map alone and returns the stored entry, so each one is compared with the group's
        // first file.
        auto [it, fresh] = first.emplace(p.palette_group, r.palette8);
        if (!fresh) {
            EXPECT_EQ(r.palette8, it->second) << p.name << " differs from the rest of " << p.palette_group;
        }
    }
}

TEST(pictures, decode_to_exactly_what_was_drawn) {
    // The encoder's runs, round-tripped through a decoder, give back the
    // generator's pixels (odd width 213 included).
    struct drawn {
        const char* name;
        canvas picture;
    };
    const drawn cases[] = {{"cityfa.pcx", city_far()},
                           {"cityne.pcx", city_near()},
                           {"sk3.pcx", party_sprites()},
                           {"skymask.pcx", sky_mask()},
                           {"lo2.pcx", logo_layer(2)}};
    // The canvases were drawn afresh by the library calls above, so a mismatch means that the
    // encoder, the reader or the drawing's repeatability has broken.
    for (const drawn& d : cases) {
        pcx_read r = decoded(d.name);
        ASSERT_TRUE(r.ok) << d.name;
        EXPECT_EQ(r.pixels, d.picture.pixels) << d.name;
    }
}

// ---- transparency ----

struct layer_case {
    const char* name;
    // Both ends are included: 63 to 135 is 73 rows.
    int first_row, last_row;  // the only rows the scene copies
};

void PrintTo(const layer_case& c, std::ostream* os) { *os << c.name; }

class logo_layer_file : public testing::TestWithParam<layer_case> {};

// Rows outside the copied range must be wholly transparent, while inside it the drawn pixels are
// only counted. The count keeps an empty layer from passing: lo1 has 73 * 320 = 23360 pixels in
// range and needs more than 1000 of them drawn.
TEST_P(logo_layer_file, is_transparent_outside_the_rows_the_scene_copies) {
    const layer_case& c = GetParam();
    pcx_read r = decoded(c.name);
    ASSERT_TRUE(r.ok);
    int drawn = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t v = r.pixels[static_cast<size_t>(y * 320 + x)];
            if (y < c.first_row || y > c.last_row) {
                ASSERT_EQ(v, logo_transparent) << c.name << " at " << x << "," << y;
            } else if (v != logo_transparent) {
                ++drawn;
            }
        }
    }
    EXPECT_GT(drawn, 1000) << c.name << " draws next to nothing";
}

INSTANTIATE_TEST_SUITE_P(all, logo_layer_file,
                         testing::Values(layer_case{"lo1.pcx", 63, 135}, layer_case{"lo2.pcx", 63, 135},
                                         layer_case{"lo3.pcx", 43, 135}, layer_case{"lo4.pcx", 63, 135}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 3); });

TEST(logo, keeps_its_colours_off_the_blocks_and_the_console_readable) {
    pcx_read ref = decoded("logoref.pcx");
    ASSERT_TRUE(ref.ok);
    // Gives one colour component (0 red, 1 green, 2 blue) of a palette entry in 6 bits, 0 to 63.
    // The limits below are on that scale, so 36 means 144 in the file's 8-bit palette.
    auto entry = [&](int i, int c) { return ref.palette8[static_cast<size_t>(3 * i + c)] >> 2; };
    // the console's background and text colours while the log is shown
    EXPECT_EQ(entry(0, 0) + entry(0, 1) + entry(0, 2), 0);
    for (int c = 0; c < 3; ++c) EXPECT_GE(entry(7, c), 36) << "text colour too dark";
    // the blocks use -15..75; their neighbours differ gently
    for (int k = -15; k < 75; ++k) {
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(entry((k + 1) & 255, c) - entry(k & 255, c)), 8) << "block " << k;
    }
    for (const char* name : {"lo1.pcx", "lo2.pcx", "lo3.pcx", "lo4.pcx"}) {
        pcx_read r = decoded(name);
        ASSERT_TRUE(r.ok);
        for (uint8_t v : r.pixels) {
            if (v == logo_transparent) continue;
            // The blocks take 241 to 255 and 0 to 75, which leaves 76 to 240 for the layers. The
            // transparent index is skipped first because it is not drawn and may lie anywhere.
            ASSERT_TRUE(v > 75 && v < 241) << name << " uses block colour " << int(v);
        }
    }
}

// The left and top edges belong to a piece, the right and bottom ones do not, so two pieces that
// only touch share no pixel.
bool in_piece(int x, int y) {
    for (const piece_rect& p : party_pieces) {
        if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) return true;
    }
    return false;
}

// Each pixel that is not 0 must fall in exactly one piece. in_piece catches strays and stops the
// test at the first; the inner loop then counts the owners, which finds overlapping rectangles,
// and tallies the pixels so that a piece with hardly any drawing fails at the end.
TEST(party_sprites, lie_inside_the_six_pieces_the_scene_cuts) {
    pcx_read r = decoded("sk3.pcx");
    ASSERT_TRUE(r.ok);
    std::vector<int> per_piece(party_pieces.size(), 0);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            uint8_t v = r.pixels[static_cast<size_t>(y * 300 + x)];
            if (v == 0) continue;
            ASSERT_TRUE(in_piece(x, y)) << "sprite pixel outside every piece at " << x << "," << y;
            int owners = 0;
            for (size_t k = 0; k < party_pieces.size(); ++k) {
                const piece_rect& p = party_pieces[k];
                if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) {
                    ++per_piece[k];
                    ++owners;
                }
            }
            EXPECT_EQ(owners, 1) << "pixel " << x << "," << y << " would fly with two pieces";
        }
    }
    for (size_t k = 0; k < per_piece.size(); ++k) EXPECT_GT(per_piece[k], 200) << "piece " << k + 1 << " is empty";
}

TEST(credits, keep_to_the_thirty_rows_the_scene_shows) {
    pcx_read r = decoded("credits.pcx");
    ASSERT_TRUE(r.ok);
    // The background is read from the first pixel of row 33, the last one, rather than fixed here.
    // Rows 30 to 33 must all match it, and any other colour above them counts as text.
    uint8_t background = r.pixels[320 * 33];
    int text = 0;
    for (int y = 0; y < 34; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t v = r.pixels[static_cast<size_t>(y * 320 + x)];
            if (y >= 30) {
                ASSERT_EQ(v, background) << "row " << y << " never reaches the screen";
            } else if (v != background) {
                ++text;
            }
        }
    }
    EXPECT_GT(text, 500);
}

// ---- scene 3's sky, copied at a 320-byte stride ----

TEST(city_sky, shows_level_bands_through_the_scenes_stride) {
    pcx_read r = decoded("citybg.pcx");
    ASSERT_TRUE(r.ok);
    int previous = -1;
    for (int row = 0; row < city_sky_screen_rows; ++row) {
        std::map<uint8_t, int> counts;
        for (int x = 0; x < 320; ++x) ++counts[r.pixels[static_cast<size_t>(row * 320 + x)]];
        // Finds the row's most frequent colour. At least 272 of the 320 pixels must share it, so
        // up to 48 may differ, and its index may stay level or rise from row to row but not fall.
        // Starting previous at -1 lets the first row pass.
        auto top = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
        EXPECT_GE(top->second, 272) << "screen row " << row << " is not one band";
        EXPECT_GE(int(top->first), previous) << "the gradient turns back at row " << row;
        previous = top->first;
    }
}

// ---- tiling ----

TEST(city_front, repeats_every_240_columns_in_the_file) {
    pcx_read r = decoded("cityfg.pcx");
    ASSERT_TRUE(r.ok);
    for (int y = 0; y < 104; ++y) {
        // Only the columns past the period have a partner to compare with: column 240 must equal
        // column 0, and column 271 must equal column 31.
        for (int x = city_front_period; x < 272; ++x) {
            ASSERT_EQ(r.pixels[static_cast<size_t>(y * 272 + x)],
                      r.pixels[static_cast<size_t>(y * 272 + x - city_front_period)])
                << "column " << x << " row " << y;
        }
    }
}

// The rows are inclusive at both ends. period is the width at which the picture joins itself,
// which can be less than the file's width: cityfg is 272 wide but repeats at 240.
struct tiling_case {
    const char* name;
    std::function<canvas(int)> draw;  // the picture drawn from a shifted origin
    int period, first_row, last_row;
};

void PrintTo(const tiling_case& c, std::ostream* os) { *os << c.name; }

class tiling : public testing::TestWithParam<tiling_case> {};

// Drawing from an origin moved by k columns must give the same picture
// turned by k columns: then nothing in it is cut at the seam.
TEST_P(tiling, is_seamless_at_its_period) {
    const tiling_case& c = GetParam();
    canvas base = c.draw(0);
    // Tries the smallest shift, one that shares no factor with the periods used here, half a turn,
    // and one column short of a full turn. For a period of 272 these are 1, 37, 136 and 271.
    for (int k : {1, 37, c.period / 2, c.period - 1}) {
        canvas moved = c.draw(k);
        for (int y = c.first_row; y <= c.last_row; ++y) {
            for (int x = 0; x < c.period; ++x) {
                // The remainder of a negative number is negative in C++, so the period is added
                // before a second remainder is taken: x = 0 with shift 37 and period 272 gives
                // -37, then 235.
                ASSERT_EQ(moved.get(x, y), base.get(((x - k) % c.period + c.period) % c.period, y))
                    << c.name << " shift " << k << " at " << x << "," << y;
            }
        }
    }
}

// The lambdas fit each drawing function to the canvas(int) form that the case stores. The sea is
// compared only from sea_still_rows down; the other pictures are compared over their full height.
INSTANTIATE_TEST_SUITE_P(all, tiling,
                         testing::Values(tiling_case{"cityne", [](int k) { return city_near(k); }, 272, 0, 149},
                                         tiling_case{"cityfg", [](int k) { return city_front(k); }, 240, 0, 103},
                                         tiling_case{"sea", [](int k) { return sea_picture(k); }, 320, sea_still_rows,
                                                     199},
                                         tiling_case{"skymask", [](int k) { return sky_mask(k); }, 320, 0, 199}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(city, layers_cover_the_rows_the_backdrop_leaves_open) {
    // citybg reaches screen row 124 only and nothing clears rows 125..169,
    // so the middle row (screen rows 15..164) must be solid from its
    // row 110 down, and the foreground (from screen row 75) from row 50.
    pcx_read near = decoded("cityne.pcx"), front = decoded("cityfg.pcx");
    ASSERT_TRUE(near.ok && front.ok);
    // Both layers start at screen row 125, the first that the backdrop leaves open: 15 + 110 for
    // the middle row and 75 + 50 for the foreground. Index 0 is the see-through one in the middle
    // row, while the foreground has its own constant.
    for (int y = 110; y < 150; ++y)
        for (int x = 0; x < 272; ++x) ASSERT_NE(near.pixels[static_cast<size_t>(y * 272 + x)], 0) << x << "," << y;
    for (int y = 50; y < 104; ++y)
        for (int x = 0; x < 272; ++x)
            ASSERT_NE(front.pixels[static_cast<size_t>(y * 272 + x)], city_front_transparent) << x << "," << y;
}

// ---- the sky's ramps under the mask ----

TEST(sky, mask_only_darkens_within_each_ramp) {
    pcx_read sky = decoded("skym.pcx"), mask = decoded("skymask.pcx"), sea = decoded("sea.pcx");
    ASSERT_TRUE(sky.ok && mask.ok && sea.ok);
    int deepest = *std::max_element(mask.pixels.begin(), mask.pixels.end());
    EXPECT_LE(deepest, sky_mask_max);
    EXPECT_GT(deepest, 0) << "a mask of zeros does nothing";
    auto brightness = [&](int i) {
        return sky.palette8[static_cast<size_t>(3 * i)] + sky.palette8[static_cast<size_t>(3 * i + 1)] +
               sky.palette8[static_cast<size_t>(3 * i + 2)];
    };
    std::set<uint8_t> used(sky.pixels.begin(), sky.pixels.end());
    for (uint8_t p : used) {
        // Gives the number of the ramp a colour belongs to. Division truncates towards zero, so an
        // index just below sky_ramp_first would also come out as ramp 0; the p >= sky_ramp_first
        // test beside it is what rejects that.
        int ramp = (p - sky_ramp_first) / sky_ramp_levels;
        ASSERT_TRUE(p >= sky_ramp_first && ramp < sky_ramp_count) << "sky pixel " << int(p) << " is in no ramp";
        // Each colour the sky uses is tried with every depth up to the mask's deepest, not just
        // the pairs that meet on screen, so the result does not depend on how mask and sky are
        // lined up. Each depth is compared with the one before it, and equal brightness is
        // allowed.
        for (int d = 1; d <= deepest; ++d) {
            ASSERT_EQ((p - d - sky_ramp_first) / sky_ramp_levels, ramp) << int(p) << " - " << d << " leaves its ramp";
            ASSERT_LE(brightness(p - d), brightness(p - d + 1)) << int(p) << " - " << d << " brightens";
        }
    }
    // the fade-out leaves entry 255 alone, so nothing of scene 4 may use it
    EXPECT_EQ(used.count(255), 0u);
    EXPECT_EQ(std::count(sea.pixels.begin(), sea.pixels.end(), 255), 0);
}

TEST(sea, edge_row_is_one_plain_colour) {
    // the scene copies row 16 unshifted as the band over the sinking sea
    pcx_read r = decoded("sea.pcx");
    ASSERT_TRUE(r.ok);
    auto row = r.pixels.begin() + 320 * sea_edge_row;
    // The row is compared with its own first pixel, so any colour will do as long as it is the
    // same across all 320 columns.
    EXPECT_TRUE(std::all_of(row, row + 320, [&](uint8_t v) { return v == *row; }));
}

// ---- texture and icon ----

TEST(texture, is_a_128_square_binary_ppm_of_few_colours) {
    const std::vector<uint8_t>& t = file("tex.ppm");
    const std::string header = "P6\n128 128\n255\n";
    // The header is 15 bytes and the pixels 128 * 128 * 3 = 49152, so the file must be 49167 bytes
    // with nothing after the pixels.
    ASSERT_EQ(t.size(), header.size() + 128 * 128 * 3);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), t.begin()));
    std::set<uint32_t> colours;
    // Packs red, green and blue into one integer so that the set counts distinct colours. At least
    // two are required, so a flat texture fails.
    for (size_t i = header.size(); i + 2 < t.size(); i += 3) colours.insert(t[i] << 16 | t[i + 1] << 8 | t[i + 2]);
    EXPECT_LE(colours.size(), 64u);
    EXPECT_GE(colours.size(), 2u);
}

TEST(icon, is_a_64_square_rgba_png_with_transparent_corners) {
    const std::vector<uint8_t>& bytes = file("goodenough.png");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // libpng needs the version set before this call, which reads only the header. The alpha flag
    // has to be checked before format is overwritten, because that assignment asks for 8-bit RGBA
    // output and PNG_IMAGE_SIZE depends on it.
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 64u);
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    EXPECT_EQ(rgba[3], 0);                         // top-left corner
    // Four bytes a pixel with alpha last: (63 * 64 + 63) * 4 + 3 = 16383, the final byte of the
    // 16384 in the buffer.
    EXPECT_EQ(rgba[(63 * 64 + 63) * 4 + 3], 0);    // bottom-right corner
    EXPECT_EQ(rgba[(32 * 64 + 32) * 4 + 3], 255);  // middle
}

// ---- the generator as the build runs it ----

std::vector<uint8_t> slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs the built tool twice in separate processes and compares both outputs with each other and
// with the library linked into this test, so state left over inside one process cannot hide a
// difference. The process id in the directory name keeps test runs going on at the same time
// apart.
TEST(generator, writes_the_same_bytes_on_every_run) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("ge_content_test_" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* run : {"a", "b"}) {
        fs::create_directories(root / run);
        std::string command = std::string(GE_CONTENT_TOOL) + " --out " + (root / run).string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "a")) names.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (const auto& [name, bytes] : files()) expected.insert(name);
    // Compares names before contents, so a file that the tool adds or leaves out is reported as
    // such.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(expected.size(), 22u) << "sixteen pictures, two models with their materials, texture, icon";
    for (const std::string& name : expected) {
        std::vector<uint8_t> a = slurp(root / "a" / name), b = slurp(root / "b" / name);
        EXPECT_EQ(a, b) << name << " differs between runs";
        EXPECT_EQ(a, file(name)) << name << " differs from the generator library's";
    }
    fs::remove_all(root);
}

}  // namespace
