// The generated files read by the show's own picture decoder, material
// reader and model loader, as start-up will read them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/model.h"
#include "assets/pcx.h"
#include "assets/tobj.h"
#include "content.h"

namespace {

// Ties a generated file to the size the decoder is told and to a function that draws the same
// picture again, so the decoded pixels can be compared with freshly drawn ones.
struct picture_case {
    const char* name;
    uint16_t width, height;
    canvas (*draw)();
};

void PrintTo(const picture_case& c, std::ostream* os) { *os << c.name; }

canvas near_row() { return city_near(); }
canvas front_row() { return city_front(); }
canvas sea() { return sea_picture(); }
canvas mask() { return sky_mask(); }
// The table stores plain functions without arguments, so the layer number has to be fixed in a
// wrapper for each layer.
canvas layer1() { return logo_layer(1); }
canvas layer2() { return logo_layer(2); }
canvas layer3() { return logo_layer(3); }
canvas layer4() { return logo_layer(4); }

const picture_case pictures[] = {
    {"lo1.pcx", 320, 200, layer1},
    {"lo2.pcx", 320, 200, layer2},
    {"lo3.pcx", 320, 200, layer3},
    {"lo4.pcx", 320, 200, layer4},
    {"logoref.pcx", 320, 200, logo_reference},
    {"credits.pcx", 320, 34, credits_strip},
    {"citybg.pcx", 272, 160, city_sky},
    {"cityfa.pcx", 213, 142, city_far},
    {"cityne.pcx", 272, 150, near_row},
    {"cityfg.pcx", 272, 104, front_row},
    {"sea.pcx", 320, 200, sea},
    {"skym.pcx", 320, 200, sky_picture},
    {"skymask.pcx", 320, 200, mask},
    {"sk1.pcx", 300, 200, party_background},
    {"sk2.pcx", 300, 200, party_overlay},
    {"sk3.pcx", 300, 200, party_sprites},
};

// Looks a file up by its exact name. An unknown name marks the test as failed but does not stop
// it: the caller goes on with an empty vector.
std::vector<uint8_t> generated(const std::string& name) {
    for (const content_file& f : all_content()) {
        if (f.name == name) return f.bytes;
    }
    ADD_FAILURE() << "no generated file " << name;
    return {};
}

class show_decoder : public testing::TestWithParam<picture_case> {};

TEST_P(show_decoder, gives_back_the_drawn_pixels_and_a_six_bit_palette) {
    const picture_case& c = GetParam();
    std::vector<uint8_t> bytes = generated(c.name);
    // The length is narrowed to uint16_t in the call below, so a file over the limit has to stop
    // the test before that cast.
    ASSERT_LE(bytes.size(), size_t{pcx_max_file_bytes});
    // Widening the width first makes the product a size_t: 320 x 200 gives 64000 bytes. The
    // palette is 256 colours of three bytes.
    std::vector<uint8_t> pixels(size_t{c.width} * c.height), palette(768);
    ASSERT_EQ(
        decode_pcx(bytes.data(), static_cast<uint16_t>(bytes.size()), pixels.data(), c.width, c.height, palette.data()),
        pcx_ok);
    EXPECT_EQ(pixels, c.draw().pixels);
    // the palette is the file's last 768 bytes, shifted to 6 bits
    for (size_t i = 0; i < 768; ++i) ASSERT_EQ(palette[i], bytes[bytes.size() - 768 + i] >> 2) << i;
}

INSTANTIATE_TEST_SUITE_P(all, show_decoder, testing::ValuesIn(pictures), [](const auto& info) {
    std::string n = info.param.name;
    // Test names may not hold a dot, so the extension is cut off: "lo1.pcx" becomes "lo1". Two
    // files that differ only in extension would clash.
    return n.substr(0, n.find('.'));
});

// Writes the generated files to a directory of its own and runs each test from inside it, because
// the loaders open files by relative name.
class show_model_loader : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() / ("ge_content_models_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        for (const content_file& f : all_content()) {
            std::ofstream out(dir_ / f.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
        }
        // Must be read before the change of directory, as TearDown goes back to it.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);  // material libraries open relative to it
    }
    void TearDown() override {
        free_models();
        // Leave the directory before deleting it, so the process is not left with a working
        // directory that no longer exists.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_, previous_;
};

// Counts the triangles a model should have once each face is split into a fan: n corners give n -
// 2 triangles. "f 1 2 3 4" has four spaces, so four corners and two triangles. This relies on
// single spaces between corners and none at the line's end, and a face on the very first line is
// not seen, as the search needs a newline before it.
int triangles_after_fans(const std::string& obj) {
    int triangles = 0;
    size_t at = 0;
    while ((at = obj.find("\nf ", at)) != std::string::npos) {
        size_t end = obj.find('\n', at + 1);
        std::string line = obj.substr(at + 1, end - at - 1);
        int corners = 0;
        for (size_t k = 0; k < line.size(); ++k) corners += line[k] == ' ';
        triangles += corners - 2;
        // Stay on the newline that ends this face: it is also the one the search needs in front of
        // the next face.
        at = end;
    }
    return triangles;
}

TEST_F(show_model_loader, converts_both_models_with_their_materials) {
    testing::internal::CaptureStderr();
    // The order of loading matters: the checks below expect the tower in loaded_models[0] and the
    // chest in loaded_models[1].
    ASSERT_EQ(load_model("tornimp.obj"), 1);
    ASSERT_EQ(load_model("arkku.obj"), 1);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "") << "the material library was not found or not read";
    EXPECT_EQ(loaded_models[0].triangle_count, triangles_after_fans(tower_obj()));
    EXPECT_EQ(loaded_models[1].triangle_count, triangles_after_fans(chest_obj()));
    EXPECT_LE(loaded_models[0].triangle_count, 225);
    EXPECT_LE(loaded_models[1].triangle_count, 225);
    // every corner's colour comes from a unit normal: 0..1, never NaN
    for (const loaded_model& m : loaded_models) {
        // Three vertices belong to each triangle, with no sharing. NaN fails both comparisons, so
        // the one condition catches it as well as values out of range.
        for (int32_t i = 0; i < 3 * m.triangle_count; ++i)
            for (float c : m.vertices[i].color) ASSERT_TRUE(c >= 0.0f && c <= 1.0f);
    }
}

// Calls the material parser directly, by names that resolve only because SetUp has moved into the
// directory of generated files.
TEST_F(show_model_loader, reads_every_material_of_both_libraries) {
    struct library {
        const char* name;
        uint16_t count;
    };
    for (const library& l : {library{"tornimp.mtl", 3}, library{"arkku.mtl", 3}}) {
        mtl_material* materials = nullptr;
        uint16_t count = 0;
        ASSERT_EQ(mtl_parse_file(&materials, &count, l.name), mtl_success) << l.name;
        EXPECT_EQ(count, l.count) << l.name;
        for (uint16_t i = 0; i < count; ++i) {
            EXPECT_NE(materials[i].name, nullptr);
            // A sum above zero means at least one channel was read as non-zero; a material left
            // black would fail here.
            EXPECT_GT(materials[i].diffuse[0] + materials[i].diffuse[1] + materials[i].diffuse[2], 0.0f);
        }
        free_materials(materials, count);
    }
}

}  // namespace
