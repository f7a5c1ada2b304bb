// The font builder reads outside files: it must refuse damaged fonts with a
// message, never read past them, and build the table from good ones.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cp437_font.h"

namespace {

using bytes = std::vector<uint8_t>;

std::string temp_dir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/ge_font_builder_XXXXXX";
        const char* d = mkdtemp(pattern);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

std::string write_file(const std::string& name, const bytes& content) {
    const std::string path = temp_dir() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct run_result {
    int status;
    std::string errors;
};

run_result build(const std::vector<std::string>& fonts, const std::string& out) {
    const std::string err = temp_dir() + "/stderr.txt";
    std::string command = std::string(CP437_FONT_BUILDER) + " " + out;
    for (const auto& f : fonts) command += " " + f;
    command += " 2>" + err;
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err)};
}

bool drawn_here(uint16_t u) { return u == 0x20A7 || u == 0x2310 || u == 0x221E || u == 0x2229 || u == 0x2261; }

// A PSF1 font of 256 eight-pixel-high glyphs: glyph g has every row g, and
// draws the code page's character for code g (except those `skip` says).
bytes psf1_font(bool with_table, int height = 8, int skip_code = -1) {
    bytes b = {0x36, 0x04, static_cast<uint8_t>(with_table ? 0x02 : 0x00), static_cast<uint8_t>(height)};
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < height; ++r) b.push_back(static_cast<uint8_t>(g));
    if (!with_table) return b;
    for (int g = 0; g < 256; ++g) {
        const uint16_t u = cp437_unicode[g];
        if (g != skip_code && !drawn_here(u)) {
            b.push_back(u & 0xFF);
            b.push_back(u >> 8);
        }
        // a combining sequence that names 'A' must not claim 'A'
        b.insert(b.end(), {0xFE, 0xFF, 'A', 0x00, 0x01, 0x03});
        b.push_back(0xFF);
        b.push_back(0xFF);
    }
    return b;
}

void put32(bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_utf8(bytes& b, uint32_t u) {
    if (u < 0x80) {
        b.push_back(static_cast<uint8_t>(u));
    } else if (u < 0x800) {
        b.push_back(static_cast<uint8_t>(0xC0 | (u >> 6)));
        b.push_back(static_cast<uint8_t>(0x80 | (u & 0x3F)));
    } else {
        b.push_back(static_cast<uint8_t>(0xE0 | (u >> 12)));
        b.push_back(static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F)));
        b.push_back(static_cast<uint8_t>(0x80 | (u & 0x3F)));
    }
}

// A PSF2 font, glyph g with every row 255 - g.
bytes psf2_font(uint32_t width, bool bad_utf8 = false) {
    bytes b;
    put32(b, 0x864AB572u);
    put32(b, 0);
    put32(b, 32);   // header size
    put32(b, 1);    // has a Unicode table
    put32(b, 256);  // glyphs
    put32(b, 8);    // bytes per glyph
    put32(b, 8);    // height
    put32(b, width);
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < 8; ++r) b.push_back(static_cast<uint8_t>(255 - g));
    for (int g = 0; g < 256; ++g) {
        if (!drawn_here(cp437_unicode[g])) put_utf8(b, cp437_unicode[g]);
        if (bad_utf8 && g == 100) b.push_back(0xC3);  // a lead byte with no continuation
        b.push_back(0xFF);
    }
    return b;
}

TEST(font_builder, refuses_damaged_fonts) {
    bytes cut_glyphs = psf1_font(true);
    cut_glyphs.resize(4 + 100 * 8);
    bytes cut_table = psf1_font(true);
    cut_table.resize(cut_table.size() - 700);  // the table ends early: codes go missing
    bytes cut_psf2 = psf2_font(8);
    cut_psf2.resize(20);
    const struct {
        const char* name;
        bytes content;
        const char* message;
    } cases[] = {
        {"empty.psf", {}, "not a PSF font"},
        {"text.psf", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
        {"no_table.psf", psf1_font(false), "no Unicode table"},
        {"cut_glyphs.psf", cut_glyphs, "truncated"},
        {"cut_table.psf", cut_table, "no glyph for code"},
        {"tall.psf", psf1_font(true, 16), "not eight pixels high"},
        {"wide.psf", psf2_font(9), "not eight pixels wide"},
        {"bad_utf8.psf", psf2_font(8, true), "bad Unicode table"},
        {"cut_header.psf", cut_psf2, "not a PSF font"},
        {"missing_code.psf", psf1_font(true, 8, 0x41), "no glyph for code 0x41"},
    };
    for (const auto& c : cases) {
        const std::string out = temp_dir() + "/out_" + c.name + ".cpp";
        const run_result r = build({write_file(c.name, c.content)}, out);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.name << ": " << r.errors;
        EXPECT_FALSE(std::ifstream(out).good()) << c.name << " left an output behind";
    }
    EXPECT_EQ(build({temp_dir() + "/does_not_exist.psf"}, temp_dir() + "/x.cpp").status, 1);
}

TEST(font_builder, takes_each_code_from_the_first_font_that_draws_it) {
    // The first font lacks 'A'; the second has everything.
    const std::string first = write_file("first.psf", psf1_font(true, 8, 0x41));
    const std::string second = write_file("second.psf", psf2_font(8));
    const std::string out = temp_dir() + "/good.cpp";
    const run_result r = build({first, second}, out);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string source = read_file(out);
    // 'B' from the first font (rows 0x42), 'A' from the second (rows 0xBE),
    // the five characters neither has from the builder's own drawings.
    EXPECT_NE(source.find("{0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42},  // 0x42"), std::string::npos);
    EXPECT_NE(source.find("{0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE, 0xBE},  // 0x41"), std::string::npos);
    EXPECT_NE(source.find("{0x00, 0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00},  // 0xA9"), std::string::npos);
    EXPECT_NE(source.find("const int8_t cp437_glyph_origin[256]"), std::string::npos);
}

}  // namespace
