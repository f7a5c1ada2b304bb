// Scene 0: the text-mode intro. Every frame is rebuilt from the clock and the
// random generator into the 80 x 50 text frame at the start of vga_buffer.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/hot.h"
#include "common/rng.h"
#include "platform/vga.h"
#include "scenes/scene_math.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

using scn::low8;
using scn::wrap16;

const char terminal_text[scene0_text_area] =
    "** ACCESS CONTROL TERMINAL V. 1.922A* connection established, screenmode* chaining successful. + "
    "console out* chat: hello? is this one *mic tap** chat: i see we'd recorded this one* chat: in case "
    "the holo was fucked.* sing: ^SINGING^ OVERDRIVEEEEEEEEE!... now loading all memory backups..";

#define GE_SPACES_10 "          "
#define GE_SPACES_50 GE_SPACES_10 GE_SPACES_10 GE_SPACES_10 GE_SPACES_10 GE_SPACES_10
const char greeting_text[scene0_text_area] = GE_SPACES_50 GE_SPACES_50 GE_SPACES_50
    "   "                                    // 153
    "<3 Happy birthday to Kestrelwinds! <3"  // 37
    GE_SPACES_50
    "     "                                              // 55
    "tonight featuring ulk on the Yamaha YM3812 (OPL2)"  // 49
    GE_SPACES_50 " ";                                    // 51
#undef GE_SPACES_50
#undef GE_SPACES_10

// The terminal window: a title bar, a screen whose fifth line carries the
// scrolling message, and the title below it. X, Y and Z pick the glyph
// density; spaces become coloured shade blocks.
const char block_art[] =
    "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ\n"
    "ZZYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYZZ\n"
    "ZZ                                          ZZ\n"
    "ZZ                                          ZZ\n"
    "ZZ                                          ZZ\n"
    "ZZ                                          ZZ\n"
    "ZZ                                          ZZ\n"
    "ZZXXX XXX XXX XX    XXX X  X XXX X X XXX X XZZ\n"
    "ZZX   X X X X X X   X   XX X X X X X X   X XZZ\n"
    "ZZX X X X X X X X   XX  X XX X X X X X X XXXZZ\n"
    "ZZX X X X X X X X   X   X  X X X X X X X X XZZ\n"
    "ZZXXX XXX XXX XX    XXX X  X XXX XXX XXX X XZZ\n"
    "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ\n";

// The title in outline letters, signed "ok" underneath at the right.
const char banner_art[] =
    " ____   ____   ____   ___    ____   _  _   ____   _  _   ____   _  _ \n"
    "| ___| | __ | | __ | | _ \\  | ___| | \\| | | __ | | || | | ___| | || |\n"
    "|| __  ||  || ||  || || ||  |  _|  |  \\ | ||  || | || | || __  | __ |\n"
    "||_| | ||__|| ||__|| ||_||  | |__  | |\\ | ||__|| | || | ||_| | | || |\n"
    "|____| |____| |____| |___/  |____| |_| \\| |____| \\____/ |____| |_||_|\n"
    "                                                                 _ |/\n"
    "                                                                |_||\\\n";

namespace {

// A cell's two bytes are read and written as one word below.
static_assert(std::endian::native == std::endian::little);

constexpr int32_t text_cells = 80 * 50;

uint8_t* cell_char(int32_t index) { return vga_buffer + 2 * index; }
uint8_t* cell_attr(int32_t index) { return vga_buffer + 2 * index + 1; }

// Cells off the screen are dropped.
bool on_screen(int32_t index) { return index >= 0 && index < text_cells; }

uint8_t text_at(const char* area, int32_t position) {
    return scn::byte_at(reinterpret_cast<const uint8_t*>(area), scene0_text_area, position);
}

GE_HOT void text_plasma(int32_t t) {
    const int32_t k = wrap16(t + 160) >> 7;
    // The sine term depends on the column alone within a frame.
    int32_t column_sine[74];
    for (int32_t c = 0; c < 74; ++c) column_sine[c] = scn::sin_at(((2 * c) & (t >> 4)) % 255);
    for (int32_t r = 0; r < 44; ++r) {
        const int32_t a = wrap16(scn::wobble_at(((r + t) >> 2) % 255) + r + t);
        // The wobble term of each column: from a start that is not negative,
        // consecutive entries of the table wrapping once at 255 (74 < 255),
        // read as two runs; the cells are then one loop of the same
        // operations, which the compiler widens to vectors.
        int8_t column_wobble[74];
        const int32_t start = t + a + 156;
        if (start >= 0 && start <= INT32_MAX - 73) {
            const int32_t first = start % 255;
            const int32_t run = std::min<int32_t>(74, 255 - first);
            std::memcpy(column_wobble, wobble_table + first, static_cast<size_t>(run));
            std::memcpy(column_wobble + run, wobble_table, static_cast<size_t>(74 - run));
        } else {
            for (int32_t c = 0; c < 74; ++c) column_wobble[c] = scn::wobble_at((c + t + a + 156) % 255);
        }
        // The values first, then each cell as one 16-bit word, character
        // low and attribute high: its two bytes change in one lane instead
        // of two interleaved ones, which WebAssembly's vectors would take a
        // byte at a time.
        uint16_t values[74];
        for (int32_t c = 0; c < 74; ++c) {
            const int32_t diff = wrap16(wrap16(column_wobble[c] * a) - column_sine[c]);
#if defined(__wasm_simd128__)
            values[c] = low8(scn::rem255_16(diff));
#else
            values[c] = low8(diff % 255);  // vectors with a high product: the compiler's own is as fast
#endif
        }
        uint8_t* cells = cell_char(80 * (r + 3) + 3);
        for (int32_t c = 0; c < 74; ++c) {
            const uint16_t v = values[c];
            uint16_t cell;
            std::memcpy(&cell, cells + 2 * c, sizeof cell);
            const uint16_t glyph = (cell | (v + 16)) & 0xFF;
            const uint16_t attr = (cell + (((k & v) + 8) << 8)) & 0xFF00;
            cell = static_cast<uint16_t>(glyph | attr);
            std::memcpy(cells + 2 * c, &cell, sizeof cell);
        }
    }
}

void terminal_window(int32_t x0, int32_t y0, int32_t mode, int32_t t) {
    int32_t n = 0, j = 0;
    const uint8_t space_value = low8((wrap16(t) >> 6) + 4);
    for (const char* p = block_art; *p; ++p) {
        const uint8_t ch = static_cast<uint8_t>(*p);
        if (ch == '\n') {
            ++n;
            j = 0;
            continue;
        }
        const uint8_t glyph = ch == ' ' ? low8(0xB0 + ge_rand() % 3) : low8(ch + 0x57 + ge_rand() % 2);
        const uint8_t value = ch == ' ' ? space_value : 0x70;
        const int32_t index = 80 * (y0 + n) + (x0 + j);
        if (on_screen(index)) {
            *cell_char(index) = glyph;
            if (mode == 0) *cell_attr(index) &= value;
            else *cell_attr(index) = value;
        }
        ++j;
    }

    const int32_t g = scn::sin_at((2 * t) % 255);
    const int32_t d = (t - 301) >> 1;
    for (int32_t k = 0; k < 36; ++k) {
        const uint8_t ch = text_at(terminal_text, d + k);
        if (ch == 0) break;
        const uint8_t glyph = g < 64 ? low8(ch + ge_rand() % 2) : ch;
        uint8_t value = 0x0F;
        if (g < 64) {
            const int32_t s = wrap16(scn::sin_at((16 * t) % 255) + ch);
            value = mode == 0 ? low8((s >> 2) & 0xF0) : low8((s >> 3) & 0x0F);
        }
        const int32_t index = 80 * (y0 + 4) + (x0 + 8 + k);
        if (!on_screen(index)) continue;
        *cell_char(index) = glyph;
        if (mode == 0) *cell_attr(index) = low8(*cell_attr(index) + value);
        else *cell_attr(index) = value;
    }
}

void greeting_scroller(int32_t t) {
    const int32_t s = (t - 250) >> 1;
    if (s < 0) return;
    for (int32_t k = 0; k < 80; ++k) {
        const uint8_t ch = text_at(greeting_text, s + k);
        if (ch == 0) break;
        const bool red = ch == '<' || (ch == '3' && scene_time < 630);
        const int32_t index = 80 * 48 + k;
        *cell_char(index) = ch;
        *cell_attr(index) = red ? 4 : 15;
    }
}

void title_banner() {
    int32_t r = 21, c = 5;
    for (const char* p = banner_art; *p; ++p) {
        const uint8_t ch = static_cast<uint8_t>(*p);
        if (ch == '\n') {
            ++r;
            c = 5;
            continue;
        }
        if (ch != ' ') {
            const int32_t index = 80 * r + c;
            if (on_screen(index)) {
                *cell_char(index) = ch;
                *cell_attr(index) |= 7;
            }
        }
        ++c;
    }
}

void black_box(int32_t w) {
    for (int32_t row = 25 - (w >> 1); row <= 24 + (w >> 1); ++row) {
        for (int32_t column = 40 - w; column <= 39 + w; ++column) {
            const int32_t index = 80 * row + column;
            if (!on_screen(index)) continue;
            *cell_char(index) = 0x20;
            *cell_attr(index) = 0;
        }
    }
}

}  // namespace

void scene0_entry() {
    set_video_mode(3);
    console_text_mode();
}

GE_HOT void scene0_frame() {
    const int32_t t = scn::scene_clock(5);
    scene_time = t;
    std::memset(vga_buffer, 0, text_frame_bytes);
    if (t > 100) {
        text_plasma(t);
        int first = 0, last = -1;
        if (t > 300 && t < 600) {
            first = 0;
            last = 2;
        } else if (t > 600) {
            first = last = 1;
        }
        for (int i = first; i <= last; ++i) {
            const int32_t x0 = 15 + (scn::sin_at((4 * t) % 255) >> (i + 4));
            const int32_t y0 = 3 + 15 * i + (scn::cos_at((2 * t) % 255) >> 6);
            terminal_window(x0, y0, i % 2, t);
        }
        greeting_scroller(t);
    }
    if (t >= 100 && t < 200) black_box(std::min<int32_t>(200 - t, 50));
    if (t >= 830) black_box(std::min<int32_t>(t - 830, 50));
    if (t > 100 && t < 250) title_banner();
    if (t > 950) {
        scene = wrap16(scene + 1);
        scene_init = 1;
    }
    present_text_frame();
}
