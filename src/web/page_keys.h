#pragma once
// The page's keys: a browser's key press (its KeyboardEvent.key and
// modifiers) as the desktop's keys, through the desktop's own key mapping,
// so the page has the same keys as the window.

#include <cstdint>

struct page_key {
    const char* key = "";  // KeyboardEvent.key: "a", "é", "Escape", "F11", ...
    bool numpad = false;   // location is the numeric keypad
    bool ctrl = false, shift = false, alt = false, meta = false;
    bool repeat = false;
};

enum class page_key_action {
    browser,            // not the show's: the browser keeps it (F12, Cmd+C, ...)
    ignored,            // the page's, but it does nothing (a held player key)
    codes,              // deliver `codes` to the show
    toggle_fullscreen,  // F11, Alt+Enter; F while the show plays
    quit,               // Ctrl+C: ends the show like Escape
    pause,              // P, Pause: hold picture, sound and clock
    mute,               // M
    volume_up,          // +, =
    volume_down,        // -
};

struct page_key_result {
    page_key_action action = page_key_action::browser;
    uint8_t codes[4] = {};
    int count = 0;
};

// `playing`: the show runs (the player's own keys are live only then).
page_key_result map_page_key(const page_key& key, bool playing);
