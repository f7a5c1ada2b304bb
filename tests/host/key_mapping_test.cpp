/*
 * Checks how keyboard input becomes the byte codes a DOS program reads. Input takes two paths: key
 * presses go through map_key_down, which yields codes or an action for the host, and typed
 * characters go through map_text_input as UTF-8. A printable key therefore gives nothing on the
 * first path, or each letter would arrive twice. Both halves are tables of input and expected
 * bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/key_mapping.h"

namespace {

// One key press and its expected result; codes stays empty when the action is not
// key_action::codes.
struct key_case {
    const char* name;
    SDL_Keycode key;
    uint16_t modifiers;
    key_action action;
    std::vector<uint8_t> codes;
};
// googletest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const key_case& c, std::ostream* os) { *os << c.name; }

class key_down : public testing::TestWithParam<key_case> {};

TEST_P(key_down, gives_the_bios_codes) {
    const key_case& c = GetParam();
    const key_result r = map_key_down(c.key, c.modifiers);
    EXPECT_EQ(r.action, c.action);
    // Compares the length as well as the bytes, so an action without codes must also report a
    // count of 0.
    EXPECT_EQ(std::vector<uint8_t>(r.codes, r.codes + r.count), c.codes);
}

// Extended keys give two bytes, a 0 and then the scan code, so Up is 0, 72. Keypad 8 does the same
// without Num Lock, but with it gives nothing here, as the digit is text. Ctrl with a letter gives
// its place in the alphabet, A as 1 and Z as 26, except that Ctrl+C quits. The names become test
// names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    keys, key_down,
    testing::Values(key_case{"Escape", SDLK_ESCAPE, KMOD_NONE, key_action::codes, {27}},
                    key_case{"Enter", SDLK_RETURN, KMOD_NONE, key_action::codes, {13}},
                    key_case{"KeypadEnter", SDLK_KP_ENTER, KMOD_NUM, key_action::codes, {13}},
                    key_case{"Backspace", SDLK_BACKSPACE, KMOD_NONE, key_action::codes, {8}},
                    key_case{"Tab", SDLK_TAB, KMOD_NONE, key_action::codes, {9}},
                    key_case{"ShiftTab", SDLK_TAB, KMOD_LSHIFT, key_action::codes, {0, 15}},
                    key_case{"Up", SDLK_UP, KMOD_NONE, key_action::codes, {0, 72}},
                    key_case{"Down", SDLK_DOWN, KMOD_NONE, key_action::codes, {0, 80}},
                    key_case{"Left", SDLK_LEFT, KMOD_NONE, key_action::codes, {0, 75}},
                    key_case{"Right", SDLK_RIGHT, KMOD_NONE, key_action::codes, {0, 77}},
                    key_case{"Home", SDLK_HOME, KMOD_NONE, key_action::codes, {0, 71}},
                    key_case{"End", SDLK_END, KMOD_NONE, key_action::codes, {0, 79}},
                    key_case{"PageUp", SDLK_PAGEUP, KMOD_NONE, key_action::codes, {0, 73}},
                    key_case{"PageDown", SDLK_PAGEDOWN, KMOD_NONE, key_action::codes, {0, 81}},
                    key_case{"Insert", SDLK_INSERT, KMOD_NONE, key_action::codes, {0, 82}},
                    key_case{"Delete", SDLK_DELETE, KMOD_NONE, key_action::codes, {0, 83}},
                    key_case{"F1", SDLK_F1, KMOD_NONE, key_action::codes, {0, 59}},
                    key_case{"F5", SDLK_F5, KMOD_NONE, key_action::codes, {0, 63}},
                    key_case{"F10", SDLK_F10, KMOD_NONE, key_action::codes, {0, 68}},
                    key_case{"F12", SDLK_F12, KMOD_NONE, key_action::screenshot, {}},
                    key_case{"KeypadUpWithoutNumLock", SDLK_KP_8, KMOD_NONE, key_action::codes, {0, 72}},
                    key_case{"KeypadDelWithoutNumLock", SDLK_KP_PERIOD, KMOD_NONE, key_action::codes, {0, 83}},
                    key_case{"KeypadDigitWithNumLock", SDLK_KP_8, KMOD_NUM, key_action::none, {}},
                    key_case{"CtrlA", SDLK_a, KMOD_LCTRL, key_action::codes, {1}},
                    key_case{"CtrlZ", SDLK_z, KMOD_RCTRL, key_action::codes, {26}},
                    key_case{"CtrlC", SDLK_c, KMOD_LCTRL, key_action::quit, {}},
                    key_case{"LetterComesAsText", SDLK_a, KMOD_NONE, key_action::none, {}},
                    key_case{"ShiftedDigitComesAsText", SDLK_1, KMOD_LSHIFT, key_action::none, {}},
                    key_case{"Space", SDLK_SPACE, KMOD_NONE, key_action::none, {}},
                    key_case{"AltEnter", SDLK_RETURN, KMOD_LALT, key_action::toggle_fullscreen, {}},
                    key_case{"AltKeypadEnter", SDLK_KP_ENTER, KMOD_RALT, key_action::toggle_fullscreen, {}},
                    key_case{"F11", SDLK_F11, KMOD_NONE, key_action::toggle_fullscreen, {}},
                    key_case{"Shift", SDLK_LSHIFT, KMOD_LSHIFT, key_action::none, {}}),
    [](const testing::TestParamInfo<key_case>& info) { return std::string(info.param.name); });

struct text_case {
    const char* utf8;
    std::vector<uint8_t> codes;
};

TEST(text_input, becomes_code_page_437) {
    // Characters with no counterpart and malformed bytes are dropped without a substitute, and
    // reading goes on after them. The two bytes C3 A9, for instance, are U+00E9 and become the
    // single byte 0x82. The last literal is split so that the letter a is not read as another
    // digit of the hex escape.
    const text_case cases[] = {
        {"a", {'a'}},
        {"A", {'A'}},
        {"!", {'!'}},
        {"~", {'~'}},
        {"ab", {'a', 'b'}},
        {"\xC3\xA9", {0x82}},  // e acute
        {"\xC3\x84", {0x8E}},  // A diaeresis
        {"\xC2\xA3", {0x9C}},  // pound sign
        {"\xC3\x9F", {0xE1}},  // sharp s
        {"\xE2\x82\xAC", {}},  // the euro sign is not in the code page
        {"\xC3", {}},          // cut short
        {"\x80x", {'x'}},      // stray continuation byte
        {"\xF0\x9F\x98\x80"
         "a",
         {'a'}},  // outside the code page, then a letter
    };
    for (const auto& c : cases) {
        uint8_t out[32];
        // The return value is the number of bytes written, and only that part of out is compared,
        // since the rest is uninitialised.
        const int n = map_text_input(c.utf8, out, 32);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.codes) << c.utf8;
    }
}

TEST(text_input, stops_at_the_capacity) {
    uint8_t out[3] = {0, 0, 0};
    EXPECT_EQ(map_text_input("abcdef", out, 2), 2);
    // The third byte lies past the stated capacity of 2 and must keep its value.
    EXPECT_EQ(out[2], 0);
}

}  // namespace
