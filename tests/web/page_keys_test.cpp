/*
 * Checks how map_page_key turns a browser key press into an action for the page. Each row of the
 * table holds a key with its modifiers, whether the show is playing, and the expected action; the
 * one parameterised test maps the key and compares. When the action is to pass codes on, the bytes
 * themselves are compared too. Several keys appear both playing and at the prompt, because the
 * same key means different things there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/page_keys.h"

namespace {

// One key press and its outcome. The name becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct key_case {
    const char* name;
    page_key key;
    bool playing;
    page_key_action action;
    std::vector<uint8_t> codes;  // for page_key_action::codes
};
void PrintTo(const key_case& c, std::ostream* os) { *os << c.name; }

// Builds a press of the key with everything else left at page_key's defaults; rows that need a
// modifier set it on the result.
page_key k(const char* key) {
    page_key p;
    p.key = key;
    return p;
}
page_key ctrl(const char* key) {
    page_key p = k(key);
    p.ctrl = true;
    return p;
}

using a = page_key_action;

class page_keys : public testing::TestWithParam<key_case> {};

TEST_P(page_keys, are_the_desktops_keys) {
    const key_case& c = GetParam();
    const page_key_result r = map_page_key(c.key, c.playing);
    // Compared as integers so that a failure prints numbers that can be looked up in the enum.
    EXPECT_EQ(static_cast<int>(r.action), static_cast<int>(c.action));
    // The codes are looked at only for this action. Building a vector from codes and count checks
    // the length as well as the bytes, so a stray extra byte fails.
    if (c.action == a::codes) {
        EXPECT_EQ(std::vector<uint8_t>(r.codes, r.codes + r.count), c.codes);
    }
}

// Keys beyond ASCII are given as UTF-8 and expected as one code page 437 byte: C3 A9, an e with
// acute accent, becomes 0x82. Keys without a character give two bytes, a zero and then the scan
// code, as in {0, 72} for the up arrow.
INSTANTIATE_TEST_SUITE_P(
    keys, page_keys,
    testing::Values(
        key_case{"escape", k("Escape"), true, a::codes, {27}}, key_case{"enter", k("Enter"), false, a::codes, {13}},
        key_case{"keypad_enter",
                 [] {
                     // A lambda called on the spot sets the one field that k() leaves alone. The
                     // keypad's Enter has to give the same 13 as the main one.
                     page_key p = k("Enter");
                     p.numpad = true;
                     return p;
                 }(),
                 false,
                 a::codes,
                 {13}},
        key_case{"arrow_up", k("ArrowUp"), true, a::codes, {0, 72}}, key_case{"f1", k("F1"), false, a::codes, {0, 59}},
        key_case{"f10", k("F10"), false, a::codes, {0, 68}},
        key_case{"backspace", k("Backspace"), false, a::codes, {8}},
        key_case{"shift_tab",
                 [] {
                     // Shift changes Tab from a plain character to the two-byte form, a zero and
                     // then 15.
                     page_key p = k("Tab");
                     p.shift = true;
                     return p;
                 }(),
                 false,
                 a::codes,
                 {0, 15}},
        key_case{"f11_fullscreen", k("F11"), true, a::toggle_fullscreen, {}},
        key_case{"alt_enter_fullscreen",
                 [] {
                     // Alt takes Enter away from the show: without it the row "enter" expects 13,
                     // with it no codes at all. It holds at the prompt too, since playing is false
                     // here.
                     page_key p = k("Enter");
                     p.alt = true;
                     return p;
                 }(),
                 false,
                 a::toggle_fullscreen,
                 {}},
        // The browser keeps its developer tools, and keys without a meaning.
        key_case{"f12_is_the_browsers", k("F12"), true, a::browser, {}},
        key_case{"shift_alone", k("Shift"), false, a::browser, {}},
        key_case{"dead_key", k("Dead"), false, a::browser, {}},
        // Characters in the user's layout, as code page 437.
        key_case{"letter", k("a"), false, a::codes, {'a'}},
        key_case{"capital",
                 [] {
                     // The browser has already applied Shift to the key's text, so "A" passes
                     // through as it is.
                     page_key p = k("A");
                     p.shift = true;
                     return p;
                 }(),
                 false,
                 a::codes,
                 {'A'}},
        key_case{"e_acute", k("\xc3\xa9"), false, a::codes, {0x82}},
        key_case{"o_umlaut", k("\xc3\xb6"), false, a::codes, {0x94}},
        key_case{"euro_is_not_in_the_code_page", k("\xe2\x82\xac"), false, a::browser, {}},
        // Ctrl with a letter is a control character; Ctrl+C ends the show.
        key_case{"ctrl_a", ctrl("a"), false, a::codes, {1}},
        key_case{"ctrl_shift_a",
                 [] {
                     // Letter case makes no difference under Ctrl: "A" and "a" both give 1, the
                     // letter's place in the alphabet. By the same rule Ctrl+F gives 6.
                     page_key p = ctrl("A");
                     p.shift = true;
                     return p;
                 }(),
                 false,
                 a::codes,
                 {1}},
        key_case{"ctrl_c_quits", ctrl("c"), true, a::quit, {}},
        key_case{"ctrl_digit_is_the_browsers", ctrl("1"), false, a::browser, {}},
        key_case{"command_c_is_the_browsers",
                 [] {
                     // With the meta key held, C is left to the browser even while the show plays,
                     // where Ctrl+C would quit.
                     page_key p = k("c");
                     p.meta = true;
                     return p;
                 }(),
                 true,
                 a::browser,
                 {}},
        // The player's keys, only while the show plays.
        key_case{"p_pauses", k("p"), true, a::pause, {}}, key_case{"capital_p_pauses", k("P"), true, a::pause, {}},
        key_case{"pause_key", k("Pause"), true, a::pause, {}},
        key_case{"held_p_does_not_toggle_again",
                 [] {
                     // Auto-repeat of a held P must not flip the pause back and forth. The press
                     // is ignored, not turned into the code for 'p', so the show does not receive
                     // it as a key either.
                     page_key p = k("p");
                     p.repeat = true;
                     return p;
                 }(),
                 true,
                 a::ignored,
                 {}},
        key_case{"p_at_the_prompt_is_a_key", k("p"), false, a::codes, {'p'}},
        key_case{"f_fullscreen", k("f"), true, a::toggle_fullscreen, {}},
        key_case{"capital_f_fullscreen", k("F"), true, a::toggle_fullscreen, {}},
        key_case{"f_at_the_prompt_is_a_key", k("f"), false, a::codes, {'f'}},
        key_case{"ctrl_f_is_not_fullscreen", ctrl("f"), true, a::codes, {6}},
        key_case{"m_mutes", k("m"), true, a::mute, {}}, key_case{"plus", k("+"), true, a::volume_up, {}},
        key_case{"equals", k("="), true, a::volume_up, {}}, key_case{"minus", k("-"), true, a::volume_down, {}},
        key_case{"media_volume_up", k("AudioVolumeUp"), true, a::volume_up, {}},
        key_case{"ctrl_minus_is_the_browsers_zoom", ctrl("-"), true, a::browser, {}}),
    [](const testing::TestParamInfo<key_case>& info) { return std::string(info.param.name); });

}  // namespace
