// Small rendered pictures compared byte for byte with the files in
// tests/data/mgl. To regenerate them after a deliberate change, run with
// GE_MGL_REGENERATE=<directory>: the .pgm files (palette indices) are
// rewritten in the data directory and PNG previews in the ramp colours,
// enlarged four times, are written to <directory> for looking at.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mgl/mglgen.h"
#include "mgl/ramp.h"
#include "mgl_test_support.h"

namespace {

// The stored pictures, both file functions and the vertex positions of the quads depend on this
// size; changing it means regenerating the files.
constexpr int16_t golden_w = 64, golden_h = 48;

std::string data_path(const std::string& name) { return std::string(GE_MGL_DATA_DIR) + "/" + name + ".pgm"; }

// The caller must check ok before indexing the result. A missing file leaves width and height at 0
// and returns an empty vector, and a file with too few pixels fails in the final read.
std::vector<uint8_t> read_pgm(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow pixels whose value happens to be a whitespace code.
    in.get();
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ok = in && magic == "P5" && w == golden_w && h == golden_h && maxval == 255;
    return bytes;
}

// The header has to stay in the form read_pgm accepts: P5, 64 48, 255, then 3072 raw bytes.
void write_pgm(const std::string& path, const uint8_t* pixels) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << golden_w << " " << golden_h << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels), golden_w * golden_h);
}

void write_preview_png(const std::string& path, const uint8_t* pixels) {
    constexpr int scale = 4;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a write error by jumping back here, where setjmp then returns non-zero. The
    // preview is given up without failing the test.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, golden_w * scale, golden_h * scale, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(golden_w * scale * 3);
    for (int y = 0; y < golden_h * scale; ++y) {
        for (int x = 0; x < golden_w * scale; ++x) {
            // Integer division repeats each source pixel in a 4 by 4 block: preview pixel (7, 9)
            // takes source pixel (1, 2), which is index 2 * 64 + 1 = 129.
            const uint8_t index = pixels[(y / scale) * golden_w + x / scale];
            std::memcpy(&row[x * 3], ramp_palette() + index * 3, 3);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

class golden_test : public renderer_test {
protected:
    void SetUp() override {
        renderer_test::SetUp();
        // The base class has already made a 32 by 24 renderer; create shuts that one down before
        // it starts the larger one.
        create(golden_w, golden_h);
        ramp_reset();
        ramp_add_color(255, 255, 255);
        ramp_add_color(255, 0, 0);
        ramp_add_color(0, 204, 0);
        ramp_add_color(0, 0, 204);
        ramp_build();
        // Base colours in these tests are multiples of 64. With 63 levels, base 64 reaches at most
        // 127 and stays below the next base, and 192 reaches 255, which still fits a byte.
        mgl_shade_levels(63);
        mgl_clear_zbuffer();
    }
    // A skip or a failed assertion returns from this function only, not from the calling test, so
    // the call should be the last statement of a test.
    void compare(const std::string& name) {
        const uint8_t* pixels = mgl_framebuffer();
        if (const char* dir = std::getenv("GE_MGL_REGENERATE")) {
            write_pgm(data_path(name), pixels);
            write_preview_png(std::string(dir) + "/" + name + ".png", pixels);
            // Skipping keeps a regenerating run from counting as a pass, since nothing was
            // compared.
            GTEST_SKIP() << "regenerated " << name;
        }
        bool ok = false;
        const std::vector<uint8_t> want = read_pgm(data_path(name), ok);
        ASSERT_TRUE(ok) << "cannot read " << data_path(name);
        // All pixels are counted, while the first mismatch gives the position: offset 130 is
        // reported as (2, 2).
        int first_diff = -1, diffs = 0;
        for (int i = 0; i < golden_w * golden_h; ++i)
            if (pixels[i] != want[i]) {
                if (first_diff < 0) first_diff = i;
                ++diffs;
            }
        EXPECT_EQ(diffs, 0) << name << ": first difference at (" << first_diff % golden_w << ", "
                            << first_diff / golden_w << ")";
    }
};

TEST_F(golden_test, lit_torus) {
    mgl_matrix_mode(MGL_PROJECTION);
    mgl_perspective(45, static_cast<float>(golden_w) / golden_h, 0.1f, 100);
    mgl_matrix_mode(MGL_MODELVIEW);
    mgl_load_identity();
    mgl_light_intensity(0, 1.0f);
    mgl_light_position(0, -0.5f, 0.5f, 1.0f, 0.0f);
    // Transforms post-multiply, so the last call acts on the vertices first: the torus turns about
    // its own centre and is then moved away from the eye.
    mgl_translate(0, 0, -2.6f);
    mgl_rotate(60, 1, 0, 0);
    mgl_rotate(30, 0, 1, 0);
    mgl_enable(MGL_CULL_FACE | MGL_DEPTH_TEST | MGL_SMOOTH | MGL_LIGHTING);
    mgl_color(64);
    mglgen_torus(1.0f, 0.35f, 16, 8);
    compare("lit_torus");
}

// golden_test already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class golden_variant_test : public golden_test, public testing::WithParamInterface<int> {};

// Two overlapping textured quads with their own intensities and depths, seen
// through an orthographic view that maps x, y to pixels and -z to depth: the
// second quad is nearer on its left and farther on its right.
TEST_P(golden_variant_test, textured_quads) {
    const int variant = GetParam();
    uint8_t checker[16 * 16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) checker[y * 16 + x] = ((x >> 2) & 1) == ((y >> 2) & 1) ? 64 : 128;
    mgl_bind_texture(16, 16, checker);
    mgl_matrix_mode(MGL_PROJECTION);
    mgl_ortho(0, golden_w, golden_h, 0, -1, 1);
    mgl_matrix_mode(MGL_MODELVIEW);
    uint16_t flags = MGL_CULL_FACE;
    // The bits of the variant number choose the flags: 5, for example, is texture plus depth test
    // without smooth shading.
    if (variant & 4) flags |= MGL_TEXTURE;
    if (variant & 2) flags |= MGL_SMOOTH;
    if (variant & 1) flags |= MGL_DEPTH_TEST;
    mgl_enable(flags);
    struct corner {
        float x, y, depth, intensity, s, t;
    };
    const corner first[4] = {{6, 4, 0.5f, 0.2f, 0, 0},
                             {10, 40, 0.5f, 0.9f, 0, 1.5f},
                             {50, 44, 0.5f, 0.5f, 1.5f, 1.5f},
                             {44, 8, 0.5f, 1.0f, 1.5f, 0}};
    // The depth runs from 0.2 to 0.8 and passes the first quad's constant 0.5 near x = 40. With
    // the depth test the first quad shows to the right of that; without it the second quad, drawn
    // later, covers the whole overlap.
    const corner second[4] = {
        {22, 10, 0.2f, 1.0f, 0, 0}, {18, 30, 0.2f, 0.6f, 0, 1}, {60, 38, 0.8f, 0.1f, 1, 1}, {58, 14, 0.8f, 0.4f, 1, 0}};
    for (const auto* quad : {first, second}) {
        mgl_color(quad == first ? 192 : 0);
        mgl_begin(MGL_QUADS);
        for (int k = 0; k < 4; ++k) {
            // Intensity and texture coordinates are current state that the vertex call picks up,
            // so they have to be set before it.
            mgl_intensity(quad[k].intensity);
            mgl_texcoord(quad[k].s, quad[k].t);
            mgl_vertex3(quad[k].x, quad[k].y, -quad[k].depth);
        }
        mgl_end();
    }
    // This confirms that the flags selected the intended rasterizer variant. It comes before
    // compare so that a regenerating run cannot store a picture under the wrong number.
    ASSERT_EQ(raster_variant(), variant);
    compare("quads_variant" + std::to_string(variant));
}

// The end of Range is exclusive, so this gives 0 to 7, each with its own picture file.
INSTANTIATE_TEST_SUITE_P(variants, golden_variant_test, testing::Range(0, 8),
                         [](const auto& info) { return "variant" + std::to_string(info.param); });

}  // namespace
