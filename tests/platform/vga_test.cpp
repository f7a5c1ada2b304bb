#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/vga.h"

namespace {

TEST(vga, dac_entry_components_are_shifted_to_six_bits) {
    set_video_mode(0x13);
    set_dac_entry(5, 255, 128, 3);
    EXPECT_EQ(vga.dac[15], 63);
    EXPECT_EQ(vga.dac[16], 32);
    EXPECT_EQ(vga.dac[17], 0);
}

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
    EXPECT_EXIT(
        {
            request_quit();
            const bool ok = key_available() && key_read() == 27 && key_read() == 27;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(vga, frames_reach_the_observer_with_the_colour_table) {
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
    copy_to_vga(frame);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(text);
}

}  // namespace
