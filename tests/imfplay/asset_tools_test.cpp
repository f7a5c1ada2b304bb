// The inspection commands: pcx2png's picture and palette as read back by
// libpng, obj-info's counts, and the same counts from assimp.
#include <gtest/gtest.h>

#include <png.h>

#include <sstream>

#include "asset_fixture.h"
#include "assets/model.h"
#include "imfplay/asset_tools.h"

using namespace asset_fixture;

namespace {

// Every test gets its own view of the disk and of the loaded models. free_models takes no
// argument, so what it frees is shared by the whole process; it runs before and after each test so
// that no test sees another's model. SetUp fills dir_ and TearDown deletes it with everything
// written through path().
class inspection : public testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_dir("inspect");
        free_models();
    }
    void TearDown() override {
        free_models();
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// A decoded picture with its rows packed top to bottom, one byte per pixel, so pixel (x, y) is
// pixels[y * width + x].
struct png_image {
    int width = 0, height = 0, bit_depth = 0, colour_type = 0;
    bytes pixels;
    std::vector<png_color> palette;
};

// Returns false when the file can't be opened or libpng reports an error; out may then be partly
// filled. The row reads assume one byte per pixel, as in an 8-bit palette picture.
bool read_png(const std::string& file, png_image* out) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must be set before the first call that
    // reads the file. The jump skips no destructors, because the vectors belong to the caller's
    // out.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out->width = static_cast<int>(png_get_image_width(png, info));
    out->height = static_cast<int>(png_get_image_height(png, info));
    out->bit_depth = png_get_bit_depth(png, info);
    out->colour_type = png_get_color_type(png, info);
    // A picture without a palette leaves these as they are, and the assign below then gives an
    // empty palette.
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    out->palette.assign(colours, colours + count);
    out->pixels.resize(static_cast<size_t>(out->width) * out->height);
    for (int y = 0; y < out->height; ++y)
        png_read_row(png, out->pixels.data() + static_cast<size_t>(y) * out->width, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

TEST_F(inspection, pcx2png_writes_indices_and_the_widened_palette) {
    bytes pixels(6 * 3);
    // Runs 190, 203, 216, 229, 242, 255, then wraps to 12. PCX reads a byte of 192 or more as a
    // run count, so these pixels cover both plain bytes and ones that must be written as a run of
    // one.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + 190);
    bytes pal(768);
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i);
    // Entry 0 is overwritten to hold both ends of the widening: 255 keeps all six upper bits set,
    // 4 keeps only the lowest of them.
    pal[0] = 255;
    pal[1] = 4;
    write_file(path("p.pcx"), make_pcx(encode_rle(pixels), pal));
    ASSERT_EQ(pcx2png_main(path("p.pcx"), 6, 3, path("p.png")), 0);

    png_image image;
    ASSERT_TRUE(read_png(path("p.png"), &image));
    EXPECT_EQ(image.width, 6);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.bit_depth, 8);
    EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(image.pixels, pixels);
    ASSERT_EQ(image.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* src = pal.data() + 3 * i;
        // The expected colour drops to six bits and fills the two low bits with its own top two:
        // 200 becomes 50, then 200 | 3 = 203. Full brightness thus stays 255 instead of ending at
        // 252.
        auto widen = [](uint8_t v8) {
            const int v = v8 >> 2;
            return static_cast<uint8_t>((v << 2) | (v >> 4));
        };
        ASSERT_EQ(image.palette[i].red, widen(src[0])) << i;
        ASSERT_EQ(image.palette[i].green, widen(src[1])) << i;
        ASSERT_EQ(image.palette[i].blue, widen(src[2])) << i;
    }
    EXPECT_EQ(image.palette[0].red, 255) << "63 widens to 255";
    EXPECT_EQ(image.palette[0].green, 4) << "1 widens to 4";
}

TEST_F(inspection, pcx2png_refuses_what_the_decoder_refuses) {
    testing::internal::CaptureStderr();
    EXPECT_NE(pcx2png_main(path("absent.pcx"), 4, 4, path("o.png")), 0);
    // Two pixels are enough for the 2 by 1 size asked for next, but the palette handed over is
    // empty.
    write_file(path("short.pcx"), make_pcx({1, 2}, {}));
    EXPECT_NE(pcx2png_main(path("short.pcx"), 2, 1, path("o.png")), 0);
    EXPECT_NE(pcx2png_main(path("short.pcx"), 321, 200, path("o.png")), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("absent.pcx"), std::string::npos) << err;
    EXPECT_NE(err.find("short.pcx ends before"), std::string::npos) << err;
    // All three calls name the same output, so this one check shows that none of the refusals left
    // a file behind.
    EXPECT_FALSE(fs::exists(path("o.png")));
}

// Captures stdout for a single call and passes the return value out through status. Stderr is left
// alone, so a caller may capture it around this call. The cases that end the process call
// obj_info_main directly inside EXPECT_EXIT.
std::string obj_info(const std::string& file, int* status) {
    testing::internal::CaptureStdout();
    *status = obj_info_main(file);
    return testing::internal::GetCapturedStdout();
}

TEST_F(inspection, obj_info_prints_parser_and_conversion_counts) {
    write_file(path("m.mtl"), "newmtl a\nnewmtl b\n");
    write_file(path("m.obj"),
               "mtllib m.mtl\n"
               "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 2 2\n"
               "vn 0 0 1\nvt 0 0\nvt 1 0\n"
               "g top\nf 1/1/1 2/2/1 3/1/1 4/2/1\n"
               "g side\nf 1 2 5\nf 1 2\n");
    // The current directory belongs to the whole process, so it is put back before TearDown
    // removes dir_.
    const fs::path saved = fs::current_path();
    fs::current_path(dir_);  // the library is looked up relative to the current directory
    int status = -1;
    const std::string out = obj_info("m.obj", &status);
    fs::current_path(saved);
    EXPECT_EQ(status, 0);
    // The quad gives two triangles, 1 2 5 gives one and the two-corner face none: 2 + 1 + 0 = 3.
    // Both materials count although no face uses them.
    EXPECT_EQ(out, "positions 5\nnormals 1\ntexcoords 2\nfaces 3\nshapes 2\nmaterials 2\ntriangles 3\n");
}

TEST_F(inspection, obj_info_gives_the_show_its_messages_for_refused_files) {
    int status = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(obj_info(path("absent.obj"), &status), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("absent.obj"), std::string::npos);
    EXPECT_EQ(status, 255);

    write_file(path("empty.obj"), "");
    // An empty file is reported on stdout, while the absent one above left stdout empty and was
    // named on stderr.
    EXPECT_EQ(obj_info(path("empty.obj"), &status), "failed to load & conv 3d model\n");
    EXPECT_EQ(status, 255);

    write_file(path("bad.obj"), "v 0 0 0\nf 1 2 3\n");
    // One position is defined, so corners 2 and 3 point past it. EXPECT_EXIT runs the call in a
    // child process and matches its stderr as a regular expression, hence the escaped brackets.
    EXPECT_EXIT(obj_info_main(path("bad.obj")), testing::ExitedWithCode(3),
                "Assertion failed: f1 < \\(int\\)attrib.num_vertices, file imfplay");
    // No positions exist here either, yet the message expected is the one from tobj: six corners
    // on one line stop the parser before the conversion can check an index.
    write_file(path("hex.obj"), "f 1 2 3 4 5 6\n");
    EXPECT_EXIT(obj_info_main(path("hex.obj")), testing::ExitedWithCode(3),
                "Assertion failed: 3 \\* num_f < TINYOBJ_MAX_FACES_PER_F_LINE, file tobj");
}

// ---- an independent reader: assimp ----

bool assimp_available() { return run_command("assimp version >/dev/null 2>&1") == 0; }

// Keeps the lines of the form "key: number" and drops those whose value doesn't start with a
// number; a repeated key keeps its last value. If the command can't run, the map comes back empty,
// which the caller must check before using at().
std::map<std::string, long> assimp_counts(const std::string& file) {
    std::map<std::string, long> counts;
    std::FILE* p = popen(("assimp info '" + file + "' 2>/dev/null").c_str(), "r");
    if (!p) return counts;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::string key;
        long value;
        if (std::getline(in, key, ':') && (in >> value)) counts[key] = value;
    }
    pclose(p);
    return counts;
}

// Reads the "name number" pairs and adds the return value under "status". A refusal message such
// as "failed to load" stops the loop at its second word, leaving only "status", so check that
// first.
std::map<std::string, long> our_counts(const std::string& file) {
    int status = -1;
    std::istringstream in(obj_info(file, &status));
    std::map<std::string, long> counts;
    std::string key;
    long value;
    while (in >> key >> value) counts[key] = value;
    counts["status"] = status;
    return counts;
}

// A smooth grid of quads, every position with its own normal and texture
// coordinate: assimp's joined vertices are then exactly the file's positions.
// A textured grid stays flat: on a bumpy one assimp splits vertices whose
// faces give them different tangents.
std::string smooth_grid(int columns, int rows, bool with_normals, bool with_texcoords) {
    std::ostringstream obj;
    obj << "# grid\no grid\n";
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            obj << "v " << x << " " << y << " " << (with_texcoords ? 0 : (x * y) % 3) << "\n";
    if (with_normals)
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= columns; ++x) obj << "vn " << x << " " << y << " 1\n";
    if (with_texcoords)
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= columns; ++x) obj << "vt " << x * 0.125 << " " << y * 0.125 << "\n";
    auto corner = [&](int x, int y) {
        // OBJ indices start at 1 and follow the row order of the loops above. With 8 columns,
        // corner (3, 2) is 2 * 9 + 3 + 1 = 22, written "22//22" when there are normals but no
        // texture coordinates.
        const int i = y * (columns + 1) + x + 1;
        std::ostringstream s;
        s << i;
        if (with_texcoords) s << '/' << i;
        if (with_normals) s << (with_texcoords ? "/" : "//") << i;
        return s.str();
    };
    // Corners go round the edge of each quad; swapping the last two would make it cross itself.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            obj << "f " << corner(x, y) << " " << corner(x + 1, y) << " " << corner(x + 1, y + 1) << " "
                << corner(x, y + 1) << "\n";
    return obj.str();
}

TEST_F(inspection, counts_agree_with_assimp_on_ordinary_models) {
    if (!assimp_available()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    const struct {
        const char* name;
        std::string text;
    } models[] = {
        {"cube.obj",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
         "f 1 2 3 4\nf 8 7 6 5\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n"},
        {"pentagon.obj",
         "v 0 0 0\nv 2 0 0\nv 3 2 0\nv 1 3 0\nv -1 2 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
         "vn 0 0 1\nvn 0 0 1\nf 1//1 2//2 3//3 4//4 5//5\n"},
        {"grid_plain.obj", smooth_grid(9, 6, false, false)},
        {"grid_normals.obj", smooth_grid(8, 7, true, false)},
        {"grid_full.obj", smooth_grid(6, 5, true, true)},
    };
    for (const auto& m : models) {
        write_file(path(m.name), m.text);
        const auto theirs = assimp_counts(path(m.name));
        const auto ours = our_counts(path(m.name));
        ASSERT_EQ(ours.at("status"), 0) << m.name;
        ASSERT_TRUE(theirs.count("Vertices") && theirs.count("Faces")) << m.name;
        EXPECT_EQ(ours.at("positions"), theirs.at("Vertices")) << m.name;
        // A file without vn lines prints 0 normals, so there is nothing to compare.
        if (ours.at("normals") > 0) {
            EXPECT_EQ(ours.at("normals"), theirs.at("Vertices")) << m.name;
        }
        // Both of our counts are held to the same number, so faces are counted after splitting:
        // the cube's six quads make twelve.
        EXPECT_EQ(ours.at("faces"), theirs.at("Faces")) << m.name;
        EXPECT_EQ(ours.at("triangles"), theirs.at("Faces")) << m.name;
    }
}

}  // namespace
