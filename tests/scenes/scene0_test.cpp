/*
 * Runs scene 0 one frame at a time at chosen times and checks the characters and colours it leaves
 * in an 80x50 text buffer, from black opening to hand-over. The first tests pin the static data,
 * because the later ones compute their expected columns and letters from those same strings and
 * figures. The frame tests call the fixture's frame helper, then read vga_buffer directly, so a
 * position is recomputed in the test with the formula the scene is expected to follow. The last
 * test reads the shared scene, scene_init and scene_time variables instead.
 */
#include <string>
#include <vector>

#include "scene_fixture.h"

namespace {

class scene0 : public scene_stage {
protected:
    // A text cell is two bytes, character first and attribute second, so cell (48, 78) has its
    // character at byte 2 * (80 * 48 + 78) = 7836 and its colour at 7837.
    static uint8_t ch(int row, int col) { return vga_buffer[2 * (80 * row + col)]; }
    static uint8_t attr(int row, int col) { return vga_buffer[2 * (80 * row + col) + 1]; }
    static void frame(int32_t t) { frame_at(scene0_frame, 5, t); }
    static int count_attr(uint8_t a) {
        int n = 0;
        for (int i = 0; i < 4000; ++i) n += vga_buffer[2 * i + 1] == a;
        return n;
    }
    static bool all_cells(uint8_t c, uint8_t a) {
        for (int i = 0; i < 4000; ++i)
            if (vga_buffer[2 * i] != c || vga_buffer[2 * i + 1] != a) return false;
        return true;
    }
    // Only text closed by a newline becomes a line; an unfinished last line is reported as a
    // failure and left out of the result.
    static std::vector<std::string> lines_of(const char* figure) {
        std::vector<std::string> lines;
        std::string line;
        for (const char* p = figure; *p; ++p) {
            if (*p == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += *p;
            }
        }
        EXPECT_TRUE(line.empty()) << "every line ends with a newline";
        return lines;
    }
    static int art_nonspace() {
        int n = 0;
        for (const char* p = block_art; *p; ++p) n += *p != ' ' && *p != '\n';
        return n;
    }
};

TEST_F(scene0, greeting_text_layout) {
    // The std::string stops at the first zero byte, so this length also fixes where the zero fill
    // checked at the end must begin.
    EXPECT_EQ(std::string(greeting_text).size(), 345u);
    const std::string g(greeting_text);
    EXPECT_EQ(g.find_first_not_of(' '), 153u);
    EXPECT_EQ(g[153], '<');
    EXPECT_EQ(g[154], '3');
    EXPECT_EQ(g[188], '<');
    EXPECT_EQ(g[189], '3');
    EXPECT_EQ(g.substr(153, 37), "<3 Happy birthday to Kestrelwinds! <3");
    EXPECT_EQ(g.substr(190, 55), std::string(55, ' '));
    EXPECT_EQ(g.substr(245, 49), "tonight featuring ulk on the Yamaha YM3812 (OPL2)");
    // Offset 38 in the second phrase, 245 + 38 = 283. The hearts and colour test relies on this
    // index and on 153.
    EXPECT_EQ(g[283], '3');
    EXPECT_EQ(g.substr(294), std::string(51, ' '));
    for (int i = 345; i < scene0_text_area; ++i) ASSERT_EQ(greeting_text[i], 0);
}

TEST_F(scene0, terminal_text_length) {
    EXPECT_EQ(std::string(terminal_text).size(), 288u);
    EXPECT_EQ(std::string(terminal_text).substr(0, 37), "** ACCESS CONTROL TERMINAL V. 1.922A*");
    EXPECT_EQ(std::string(terminal_text).substr(252), "... now loading all memory backups..");
}

struct figure_case {
    const char* name;
    const char* figure;
    size_t lines, width;
    std::string alphabet;
};

TEST_F(scene0, figures_keep_their_size_and_alphabet) {
    const figure_case cases[] = {
        {"block_art", block_art, 13, 46, "XYZ "},
        {"banner_art", banner_art, 7, 69, "_|/\\ "},
    };
    for (const auto& c : cases) {
        const auto lines = lines_of(c.figure);
        // A wrong count ends the test here, before rows 5 and 6 of the banner are indexed below.
        ASSERT_EQ(lines.size(), c.lines) << c.name;
        for (const auto& l : lines) {
            EXPECT_EQ(l.size(), c.width) << c.name;
            EXPECT_EQ(l.find_first_not_of(c.alphabet), std::string::npos) << c.name << ": " << l;
        }
    }
    // The banner's tag sits at the right end of its last two lines.
    const auto banner = lines_of(banner_art);
    for (int i = 5; i < 7; ++i) {
        EXPECT_GT(banner[static_cast<size_t>(i)].find_first_not_of(' '), 55u);
        // A wholly blank line would pass the check above, since npos is also greater than 55; the
        // last character rules that out.
        EXPECT_NE(banner[static_cast<size_t>(i)].back(), ' ');
    }
}

TEST_F(scene0, entry_switches_to_80x50_text) {
    // Start from a graphics mode so that the switch to mode 3 must come from the entry itself.
    set_video_mode(0x13);
    scene0_entry();
    EXPECT_EQ(vga.mode, 3);
    EXPECT_EQ(vga.text_rows, 50);
}

TEST_F(scene0, black_until_100_then_the_full_box) {
    for (int32_t t : {0, 50, 99}) {
        frame(t);
        EXPECT_TRUE(all_cells(0, 0)) << t;
    }
    frame(100);  // the box of width 50 covers everything; no banner yet
    EXPECT_TRUE(all_cells(0x20, 0));
    EXPECT_TRUE(g_presented.text_mode);
    // Three black frames plus this one: black frames are presented too.
    EXPECT_EQ(g_presented.frames, 4);
}

TEST_F(scene0, banner_alone_on_black_at_120) {
    frame(120);
    const auto lines = lines_of(banner_art);
    int drawn = 0;
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 80; ++c) {
            // The banner's top left corner is at row 21, column 5. The range tests come first
            // because n and j are used as indexes only once they are known to be inside the
            // figure.
            const int n = r - 21, j = c - 5;
            const bool in_banner =
                n >= 0 && n < 7 && j >= 0 && j < 69 && lines[static_cast<size_t>(n)][static_cast<size_t>(j)] != ' ';
            if (in_banner) {
                ++drawn;
                ASSERT_EQ(ch(r, c), static_cast<uint8_t>(lines[static_cast<size_t>(n)][static_cast<size_t>(j)]));
                ASSERT_EQ(attr(r, c), 7);
            } else {
                ASSERT_EQ(ch(r, c), 0x20) << r << "," << c;
                ASSERT_EQ(attr(r, c), 0);
            }
        }
    // Guards against a figure with hardly any ink, which would let the loop pass on blanks alone.
    EXPECT_GT(drawn, 100);
}

TEST_F(scene0, shrinking_box_uncovers_the_plasma) {
    // The box is centred on the 80x50 screen, w columns and w / 2 rows to each side: 40 - 30 = 10
    // to 69 and 25 - 15 = 10 to 39.
    frame(170);  // w = 30: rows 10..39, columns 10..69 blank
    EXPECT_EQ(ch(20, 40), 0x20);
    EXPECT_EQ(attr(20, 40), 0);
    // 330 >> 7 = 2, so the colour depends on bit 1 of the plasma value alone and is either 8 or
    // 10.
    const int32_t k = (170 + 160) >> 7;
    for (int r = 3; r < 47; ++r)
        for (int c = 3; c < 77; ++c) {
            if (r >= 10 && r <= 39 && c >= 10 && c <= 69) continue;
            // The banner spans columns 5..73 and sticks out past the box on both sides, so its
            // rows can't be held to the plasma rule.
            if (r >= 21 && r <= 27) continue;  // banner rows
            const uint8_t v = static_cast<uint8_t>(ch(r, c) - 16);
            ASSERT_EQ(attr(r, c), static_cast<uint8_t>((k & v) + 8)) << r << "," << c;
        }
    EXPECT_EQ(ch(1, 1), 0);  // the plasma frame's border stays empty
}

TEST_F(scene0, hearts_are_red_and_the_chips_three_turns_white) {
    // A character shows at its text index minus s: 153 - 75 = 78 here and 283 - 225 = 58 at t 700.
    // Both values of s fit (t - 250) / 2.
    frame(400);  // s = 75: the first heart at column 78
    EXPECT_EQ(ch(48, 78), '<');
    EXPECT_EQ(attr(48, 78), 4);
    EXPECT_EQ(ch(48, 79), '3');
    EXPECT_EQ(attr(48, 79), 4);
    EXPECT_EQ(ch(48, 0), ' ');
    EXPECT_EQ(attr(48, 0), 15);
    frame(700);  // s = 225: the "3" of YM3812 at column 58, white from t 630
    EXPECT_EQ(ch(48, 58), '3');
    EXPECT_EQ(attr(48, 58), 15);
    EXPECT_EQ(ch(48, 20), 't');
}

struct window_case {
    int32_t t;
    bool drawn[3];
};

TEST_F(scene0, terminal_windows_by_time) {
    // Windows 0 and 2 mask (their letters turn black on black over the
    // plasma), window 1 paints (black on grey).
    const window_case cases[] = {{300, {false, false, false}},
                                 {400, {true, true, true}},
                                 {599, {true, true, true}},
                                 {600, {false, false, false}},
                                 {700, {false, true, false}}};
    const auto lines = lines_of(block_art);
    for (const auto& c : cases) {
        frame(c.t);
        for (int i = 0; i < 3; ++i) {
            // The sway halves from one window to the next as the shift grows from 4 to 6. The
            // table index wraps at 255, not 256: at t 400 it is 1600 % 255 = 70.
            const int32_t x0 = 15 + (sin_table[(4 * c.t) % 255] >> (i + 4));
            const int32_t y0 = 3 + 15 * i + (cos_table[(2 * c.t) % 255] >> 6);
            const uint8_t letter_attr = i % 2 ? 0x70 : 0;
            int matching = 0, letters = 0;
            for (int n = 0; n < 13; ++n)
                for (int j = 0; j < 46; ++j) {
                    if (lines[static_cast<size_t>(n)][static_cast<size_t>(j)] == ' ') continue;
                    ++letters;
                    const uint8_t g = ch(y0 + n, x0 + j);
                    matching += attr(y0 + n, x0 + j) == letter_attr && g >= 0xAF && g <= 0xB2;
                }
            // All or nothing: a window that should be up must show every letter in place, and one
            // that should be gone must not leave a single match.
            EXPECT_EQ(matching, c.drawn[i] ? letters : 0) << "t " << c.t << " window " << i;
        }
        if (!c.drawn[1]) {
            // The match above looks only at the expected position, so count over the whole screen
            // to catch window 1 drawn somewhere else.
            EXPECT_EQ(count_attr(0x70), 0) << c.t;
        }
    }
}

TEST_F(scene0, message_scrolls_through_the_window) {
    // Window 1 in paint mode: the message at art line 4, column 8; at t 703
    // it starts at position 201.
    frame(703);
    // The same origin as in the window test with i = 1: row 3 + 15 = 18 and a sway shift of 1 + 4
    // = 5.
    const int32_t y0 = 18 + (cos_table[(2 * 703) % 255] >> 6);
    const int32_t x0 = 15 + (sin_table[(4 * 703) % 255] >> 5);
    const int32_t g = sin_table[(2 * 703) % 255];
    // 36 characters from art column 8 end at column 43, inside the 46 wide figure, and read
    // positions 201 to 236 of the 288 long text.
    for (int k = 0; k < 36; ++k) {
        const uint8_t expected = static_cast<uint8_t>(terminal_text[201 + k]);
        const uint8_t got = ch(y0 + 4, x0 + 8 + k);
        // Below 64 a character may appear one code higher than in the text; from 64 up it must be
        // exact.
        if (g >= 64) {
            ASSERT_EQ(got, expected);
        } else {
            ASSERT_TRUE(got == expected || got == expected + 1) << k;
        }
    }
}

TEST_F(scene0, closing_box_covers_all_and_hands_over_after_950) {
    frame(880);
    EXPECT_TRUE(all_cells(0x20, 0));
    frame(950);
    // 950 still belongs to this scene; the comparison is strict, so 951 is the first time that
    // hands over.
    EXPECT_EQ(scene, 0);
    EXPECT_EQ(scene_init, 0);
    EXPECT_TRUE(all_cells(0x20, 0));
    frame(951);
    EXPECT_EQ(scene, 1);
    // The hand-over raises scene_init along with the new scene number and records the current time
    // in scene_time.
    EXPECT_EQ(scene_init, 1);
    EXPECT_EQ(scene_time, 951);
}

}  // namespace
