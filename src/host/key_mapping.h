#pragma once
// SDL keyboard events to the key codes a PC's BIOS delivers: character
// codes, 27 for Escape, and 0 followed by the scan code for keys that have
// no character. Printable characters come from text input (so the user's
// keyboard layout holds); key presses supply everything else.

#include <SDL_keycode.h>

#include <cstdint>

enum class key_action {
    none,               // nothing for the show (a printable key: text input brings it)
    codes,              // deliver `codes`
    toggle_fullscreen,  // Alt+Enter, F11: for the window, not the show
    quit,               // Ctrl+C in the window: ends the show like Escape
    screenshot,         // F12: the picture on screen to a PNG file
};

struct key_result {
    key_action action = key_action::none;
    uint8_t codes[2] = {0, 0};
    int count = 0;
};

// A key press (or its auto-repeat) with the modifier state SDL reports.
key_result map_key_down(SDL_Keycode key, uint16_t modifiers);

// Text input (UTF-8) as code page 437 codes; characters the code page does
// not have are dropped. Returns how many codes were written (at most
// `capacity`).
int map_text_input(const char* utf8, uint8_t* out, int capacity);

// The player's own keys while the show plays (the show itself only ever
// looks for Escape); the window and the page both read them here.
enum class player_key { none, pause, mute, volume_up, volume_down };

// A key without a character: Pause, the volume and mute keys.
player_key map_player_key_down(SDL_Keycode key);
// A typed character (UTF-8): P pauses, M mutes, + (or =) and - set the volume.
player_key map_player_text(const char* utf8);
