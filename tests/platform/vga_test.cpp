/*
 * Checks the emulated video card: its colour table, text screen, keyboard queue and the frames
 * handed to an observer. Everything goes through the global `vga` state and free functions, so
 * nearly every test that looks at the card's memory sets a video mode first to start from known
 * contents. Colour writes are compared with a byte-by-byte model, console output with both stdout
 * and the text cells, and presented frames with what the observer is told. An observer stays
 * installed until it is replaced, so the tests that set one put null back before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vga.h"

namespace {

// Entry n starts at byte 3n, so entry 5 fills bytes 15 to 17. Components lose their two low bits:
// 255 >> 2 = 63, 128 >> 2 = 32 and 3 >> 2 = 0.
TEST(vga, dac_entry_components_are_shifted_to_six_bits) {
    set_video_mode(0x13);
    set_dac_entry(5, 255, 128, 3);
    EXPECT_EQ(vga.dac[15], 63);
    EXPECT_EQ(vga.dac[16], 32);
    EXPECT_EQ(vga.dac[17], 0);
}

// Unlike set_dac_entry, the port masks instead of shifting: 0xFF & 63 = 63, while 1 to 5 pass
// unchanged. Entry 255 is bytes 765 to 767, so the fourth component lands in byte 0.
TEST(vga, dac_port_writes_advance_and_keep_six_bits) {
    set_video_mode(0x13);
    const uint8_t components[] = {0xFF, 1, 2, 3, 4, 5};
    dac_write(255, components, 6);  // the index wraps to entry 0 after 255
    EXPECT_EQ(vga.dac[765], 63);
    EXPECT_EQ(vga.dac[766], 1);
    EXPECT_EQ(vga.dac[767], 2);
    EXPECT_EQ(vga.dac[0], 3);
    EXPECT_EQ(vga.dac[2], 5);
}

// Writes of any start and length land as the port takes them one component
// at a time: the index wraps at 256, a write may stop inside an entry and
// may run over the table more than once (the later bytes win).
struct dac_run {
    const char* name;
    uint8_t first;
    size_t count;
};
void PrintTo(const dac_run& r, std::ostream* os) { *os << r.name; }

class vga_dac_runs : public testing::TestWithParam<dac_run> {};

TEST_P(vga_dac_runs, land_as_the_port_takes_them_byte_by_byte) {
    const dac_run& r = GetParam();
    std::vector<uint8_t> bytes(r.count);
    // The bytes run over the whole 0 to 255 range, so many have bits above the six that are kept
    // and a missing mask shows up.
    for (size_t i = 0; i < r.count; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    set_video_mode(0x13);
    uint8_t expected[768];
    // The model starts from the table the mode set loaded, so entries outside the run must keep
    // their defaults.
    std::memcpy(expected, vga.dac, sizeof expected);
    // The eight-bit index does the wrapping by itself: after 255, ++index gives 0.
    uint8_t index = r.first, component = 0;
    for (size_t i = 0; i < r.count; ++i) {
        expected[index * 3 + component] = bytes[i] & 63;
        if (++component == 3) {
            component = 0;
            ++index;
        }
    }
    dac_write(r.first, bytes.data(), r.count);
    EXPECT_EQ(0, std::memcmp(vga.dac, expected, sizeof expected));
    // The port's position must match as well, since a later write would go on from there. For
    // first 250 and 22 bytes, seven whole entries and one component pass: 250 + 7 = 257 wraps to
    // index 1, component 1.
    EXPECT_EQ(vga.dac_write_index, index);
    EXPECT_EQ(vga.dac_component, component);
}

INSTANTIATE_TEST_SUITE_P(table, vga_dac_runs,
                         testing::Values(dac_run{"whole_table", 0, 768}, dac_run{"nothing", 7, 0},
                                         dac_run{"inside_one_entry", 200, 2}, dac_run{"wrapping_mid_entry", 250, 22},
                                         dac_run{"twice_round_and_a_bit", 3, 1600}),
                         [](const testing::TestParamInfo<dac_run>& info) { return std::string(info.param.name); });

TEST(vga, mode_set_clears_and_loads_defaults) {
    set_video_mode(0x13);
    vga.graphics[100] = 9;
    set_video_mode(3);
    EXPECT_EQ(vga.mode, 3);
    EXPECT_EQ(vga.text_rows, 25);
    EXPECT_EQ(vga.text[0], ' ');
    EXPECT_EQ(vga.text[1], 7);
    EXPECT_EQ(vga.dac[7 * 3], 42);       // light grey
    EXPECT_EQ(vga.dac[20 * 3 + 1], 21);  // the brown entry of the text colours
    set_video_mode(0x0113);              // only the low byte counts
    EXPECT_EQ(vga.mode, 0x13);
    EXPECT_EQ(vga.graphics[100], 0);
}

// A cell is two bytes, the character and then its attribute, so only even offsets are read.
// Trailing blanks are trimmed, which makes an untouched row an empty string.
std::string text_row(int row) {
    std::string s;
    for (int c = 0; c < text_columns; ++c) s += static_cast<char>(vga.text[(row * text_columns + c) * 2]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(vga, console_lines_appear_on_the_text_screen_and_scroll) {
    set_video_mode(3);
    testing::internal::CaptureStdout();
    console_printf("init demosystem\n");
    console_puts("second");
    // console_puts ends its line itself, while console_printf prints only the newline it is given.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "init demosystem\nsecond\n");
    EXPECT_EQ(text_row(0), "init demosystem");
    EXPECT_EQ(text_row(1), "second");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 30; ++i) console_printf("line %d\n", i);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(text_row(23), "line 29");
    EXPECT_EQ(vga.cursor_row, 24);
    console_text_mode();
    EXPECT_EQ(vga.text_rows, 50);
}

TEST(vga, keys_are_read_one_at_a_time_in_order) {
    keyboard_push(0);
    keyboard_push(72);  // an arrow: 0 then its scan code
    keyboard_push('a');
    ASSERT_TRUE(key_available());
    EXPECT_EQ(key_read(), 0);
    EXPECT_EQ(key_read(), 72);
    EXPECT_EQ(key_read(), 'a');
    EXPECT_FALSE(key_available());
}

TEST(vga, a_quit_request_reads_as_escape_from_then_on) {
    // The request cannot be taken back and would feed Escape to the tests that follow, so it is
    // made in the child process of an exit test. Reading 27 twice shows that a read does not use
    // it up.
    EXPECT_EXIT(
        {
            request_quit();
            const bool ok = key_available() && key_read() == 27 && key_read() == 27;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(vga, frames_reach_the_observer_with_the_colour_table) {
    // The observer captures nothing, so it reports through statics.
    static int calls = 0;
    static bool text = true;
    set_frame_observer([](const presented_frame& f) {
        ++calls;
        text = f.text_mode;
        EXPECT_EQ(f.size, 64000u);
        EXPECT_EQ(f.bytes[1], 42);
    });
    uint8_t frame[64000] = {};
    frame[1] = 42;
    copy_to_vga(frame);
    set_frame_observer(nullptr);
    // Presented after the observer was removed, so `calls` has to stay at 1.
    copy_to_vga(frame);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(text);
}

// A copy tells its observer whether the frame repeats the one presented just
// before, which lets the frame log keep that frame's hash: only when the kind,
// the bytes and the colours are all as they were presented.
struct repeat_case {
    const char* name;
    bool text;            // the first frame is a text frame (in mode 3)
    void (*between)();    // what happens after the first frame
    bool second_as_held;  // the second frame is what the card then holds, not the first again
    bool repeats;
};
void PrintTo(const repeat_case& c, std::ostream* os) { *os << c.name; }

// Global because the `between` steps take no arguments and some of them have to alter the first
// frame in place.
std::vector<uint8_t> g_first;

void nothing() {}
void the_frame_changes() { g_first[100] ^= 0xff; }
// Changes the last byte and one just past the middle, 63999 and 32001 in a 64000-byte frame, so a
// comparison that stops early would miss them.
void the_last_bytes_change() {
    g_first[g_first.size() - 1] ^= 0xff;
    g_first[g_first.size() / 2 + 1] ^= 0x0f;
}
void a_colour_changes() { set_dac_entry(9, 4, 8, 12); }
// Entry 9 is bytes 27 to 29. They already fit six bits, so the port stores them unchanged: a write
// that alters nothing must not count as a colour change.
void a_colour_is_written_back() {
    const uint8_t same[3] = {vga.dac[27], vga.dac[28], vga.dac[29]};
    dac_write(9, same, 3);
}
void the_mode_is_set_again() { set_video_mode(vga.mode); }
void a_line_is_printed() {
    testing::internal::CaptureStdout();
    console_printf("a line\n");
    (void)testing::internal::GetCapturedStdout();
}
void the_console_is_cleared() { console_clear(); }
void a_text_frame_comes_between() {
    static const std::vector<uint8_t> text(text_frame_bytes, 1);
    copy_to_text(text.data());
}

class vga_repeat : public testing::TestWithParam<repeat_case> {};

TEST_P(vga_repeat, a_frame_repeats_only_what_was_presented_just_before) {
    const repeat_case& c = GetParam();
    static std::vector<bool> flags;
    flags.clear();
    set_video_mode(c.text ? 3 : 0x13);
    const size_t size = c.text ? text_frame_bytes : vga_frame_bytes;
    g_first.assign(size, 0);
    // Values run from 1 to 251 and are never zero, so memory cleared by a mode set always differs
    // from this frame.
    for (size_t i = 0; i < size; ++i) g_first[i] = static_cast<uint8_t>(i % 251 + 1);
    set_frame_observer([](const presented_frame& f) { flags.push_back(f.repeats_previous); });
    auto present = [&](const uint8_t* frame) { c.text ? copy_to_text(frame) : copy_to_vga(frame); };
    present(g_first.data());
    c.between();
    const uint8_t* memory = c.text ? vga.text : vga.graphics;
    // Copied after `between` has run, because that step may have changed the card's memory
    // directly. Presenting these bytes changes nothing in memory, yet it is no repeat if they were
    // never presented.
    const std::vector<uint8_t> held(memory, memory + size);
    present(c.second_as_held ? held.data() : g_first.data());
    set_frame_observer(nullptr);
    // There are three flags when a text frame comes between, so the second frame's answer is read
    // from the back and not from index 1.
    ASSERT_GE(flags.size(), 2u);
    EXPECT_FALSE(flags.front());
    EXPECT_EQ(flags.back(), c.repeats);
    EXPECT_EQ(std::memcmp(memory, c.second_as_held ? held.data() : g_first.data(), size), 0);
}

INSTANTIATE_TEST_SUITE_P(
    copies, vga_repeat,
    testing::Values(repeat_case{"same_frame_again", false, nothing, false, true},
                    repeat_case{"same_text_frame_again", true, nothing, false, true},
                    repeat_case{"one_byte_changed", false, the_frame_changes, false, false},
                    repeat_case{"middle_and_last_bytes_changed", false, the_last_bytes_change, false, false},
                    repeat_case{"last_text_bytes_changed", true, the_last_bytes_change, false, false},
                    repeat_case{"same_bytes_other_colours", false, a_colour_changes, false, false},
                    repeat_case{"same_colours_written_again", false, a_colour_is_written_back, false, true},
                    repeat_case{"cleared_memory_after_a_mode_set", false, the_mode_is_set_again, true, false},
                    repeat_case{"text_left_by_the_console", true, a_line_is_printed, true, false},
                    repeat_case{"text_left_by_a_console_clear", true, the_console_is_cleared, true, false},
                    repeat_case{"graphics_after_a_text_frame", false, a_text_frame_comes_between, false, false}),
    [](const testing::TestParamInfo<repeat_case>& info) { return std::string(info.param.name); });

}  // namespace
