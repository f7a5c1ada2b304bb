/*
 * Checks the font tables against each other and against fixed values: eight row bytes for each of
 * 256 codes, where each glyph came from, and which Unicode character each code stands for. Some
 * tests sweep all the codes for general rules, while a parameterized suite compares chosen glyphs
 * row by row. The tests only read the tables and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "host/cp437_font.h"

namespace {

bool blank(int code) {
    for (int r = 0; r < 8; ++r)
        if (cp437_font[code][r]) return false;
    return true;
}

TEST(cp437_font, every_code_has_a_glyph_from_a_font_or_drawn_here) {
    for (int code = 0; code < 256; ++code) {
        const int origin = cp437_glyph_origin[code];
        EXPECT_TRUE(origin == cp437_drawn_here || (origin >= 0 && origin < 16)) << "code " << code;
        // Only NUL, the space and the no-break space are empty pictures.
        const bool may_be_blank = code == 0x00 || code == 0x20 || code == 0xFF;
        // Comparing the two flags catches both faults: a letter without ink and a space with some.
        EXPECT_EQ(blank(code), may_be_blank) << "code " << code;
    }
}

TEST(cp437_font, the_five_characters_no_console_font_has_are_drawn_here) {
    std::set<int> drawn;
    for (int code = 0; code < 256; ++code)
        if (cp437_glyph_origin[code] == cp437_drawn_here) drawn.insert(code);
    // Whole sets are compared, so an extra drawn code fails as surely as a missing one.
    EXPECT_EQ(drawn, (std::set<int>{0x9E, 0xA9, 0xEC, 0xEF, 0xF0}));
}

struct glyph_case {
    int code;
    uint8_t rows[8];
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// glyph_case.
void PrintTo(const glyph_case& c, std::ostream* os) { *os << "code " << c.code; }

class known_glyph : public testing::TestWithParam<glyph_case> {};

TEST_P(known_glyph, has_its_rows) {
    const glyph_case& g = GetParam();
    for (int r = 0; r < 8; ++r) EXPECT_EQ(cp437_font[g.code][r], g.rows[r]) << "code " << g.code << " row " << r;
}

// These cases fix the bit layout: row 0 is the top (0xDC, the lower half block, has ink in rows 4
// to 7) and the high bit is the left pixel (0xDD, the left half, is 0xF0).
INSTANTIATE_TEST_SUITE_P(blocks_and_blanks, known_glyph,
                         testing::Values(glyph_case{0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                                         glyph_case{0xDC, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
                                         glyph_case{0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
                                         glyph_case{0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
                                         glyph_case{0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
                                         glyph_case{0x20, {0, 0, 0, 0, 0, 0, 0, 0}},
                                         glyph_case{0x00, {0, 0, 0, 0, 0, 0, 0, 0}}),
                         [](const testing::TestParamInfo<glyph_case>& info) {
                             char name[16];
                             // Test names must be unique and alphanumeric; 0xDB becomes codeDB.
                             std::snprintf(name, sizeof name, "code%02X", info.param.code);
                             return std::string(name);
                         });

// The shade blocks the terminal windows are made of get darker to lighter
// in ink coverage: light < medium < dark < full.
TEST(cp437_font, shade_blocks_grow_in_coverage) {
    auto coverage = [](int code) {
        int bits = 0;
        // A full block counts 8 x 8 = 64 bits, the most possible.
        for (int r = 0; r < 8; ++r) bits += __builtin_popcount(cp437_font[code][r]);
        return bits;
    };
    EXPECT_LT(coverage(0xB0), coverage(0xB1));
    EXPECT_LT(coverage(0xB1), coverage(0xB2));
    EXPECT_LT(coverage(0xB2), coverage(0xDB));
}

TEST(cp437_font, letters_and_digits_are_distinct) {
    std::set<std::string> seen;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (char c : alphabet) {
        const auto code = static_cast<unsigned char>(c);
        // The explicit length keeps zero rows; without it the string would end at the first empty
        // row.
        seen.insert(std::string(reinterpret_cast<const char*>(cp437_font[code]), 8));
    }
    // Two equal glyphs would merge in the set, leaving 61 entries for 62 characters.
    EXPECT_EQ(seen.size(), alphabet.size());
}

TEST(cp437_font, unicode_table_follows_the_code_page) {
    EXPECT_EQ(cp437_unicode[0x41], 0x41);
    // Codes 0x01 and 0x7F map to pictures, not to ASCII control characters.
    EXPECT_EQ(cp437_unicode[0x01], 0x263A);
    EXPECT_EQ(cp437_unicode[0x7F], 0x2302);
    EXPECT_EQ(cp437_unicode[0x82], 0x00E9);
    EXPECT_EQ(cp437_unicode[0xB0], 0x2591);
    EXPECT_EQ(cp437_unicode[0xDB], 0x2588);
    EXPECT_EQ(cp437_unicode[0xE1], 0x00DF);
}

}  // namespace
