/*
 * Turns a browser key press into a player command, codes for the show, or an answer that leaves
 * the key to the browser. While the show plays, the player's keys are tried first, and whatever
 * they decline falls through to the path used at other times. There, named keys and modified
 * letters become SDL key codes for map_key_down(), while plain characters go through
 * map_text_input(). No state is kept between presses.
 */
#include "web/page_keys.h"

#include <SDL_keycode.h>

#include <cstring>

#include "host/key_mapping.h"

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// DOM key names to the SDL key codes the desktop's mapping reads.
SDL_Keycode named_key(const page_key& k) {
    struct named {
        const char* name;
        SDL_Keycode code;
    };
    static const named keys[] = {
        {"Escape", SDLK_ESCAPE},
        {"Backspace", SDLK_BACKSPACE},
        {"Tab", SDLK_TAB},
        {"ArrowUp", SDLK_UP},
        {"ArrowDown", SDLK_DOWN},
        {"ArrowLeft", SDLK_LEFT},
        {"ArrowRight", SDLK_RIGHT},
        {"Home", SDLK_HOME},
        {"End", SDLK_END},
        {"PageUp", SDLK_PAGEUP},
        {"PageDown", SDLK_PAGEDOWN},
        {"Insert", SDLK_INSERT},
        {"Delete", SDLK_DELETE},
        {"F1", SDLK_F1},
        {"F2", SDLK_F2},
        {"F3", SDLK_F3},
        {"F4", SDLK_F4},
        {"F5", SDLK_F5},
        {"F6", SDLK_F6},
        {"F7", SDLK_F7},
        {"F8", SDLK_F8},
        {"F9", SDLK_F9},
        {"F10", SDLK_F10},
        {"F11", SDLK_F11},
        {"F12", SDLK_F12},
        {"Pause", SDLK_PAUSE},
        {"AudioVolumeMute", SDLK_AUDIOMUTE},
        {"AudioVolumeUp", SDLK_VOLUMEUP},
        {"AudioVolumeDown", SDLK_VOLUMEDOWN},
    };
    // Both Enter keys share one DOM name, so the location flag decides; the table below matches by
    // name alone.
    if (is(k.key, "Enter")) return k.numpad ? SDLK_KP_ENTER : SDLK_RETURN;
    for (const named& n : keys)
        if (is(k.key, n.name)) return n.code;
    return SDLK_UNKNOWN;
}

// One code point of UTF-8 (a printable key's value), nothing else.
bool single_character(const char* key) {
    const size_t n = std::strlen(key);
    if (n == 0 || n > 4) return false;
    const unsigned char c = static_cast<unsigned char>(key[0]);
    // The lead byte gives the expected length: "é" is C3 A9, and 0xC3 >> 5 is 6, so 2, which
    // equals strlen. "Home" also has four bytes, but its H stands for one, so it is rejected.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    return len == n;
}

page_key_result action(page_key_action a) {
    page_key_result r;
    r.action = a;
    return r;
}

// The player's own keys while the show plays, the desktop's.
page_key_action player_key_of(const page_key& k) {
    if (k.ctrl || k.alt || k.meta) return page_key_action::browser;
    // F for fullscreen, as in a browser's video player; the window has F11.
    if (is(k.key, "f") || is(k.key, "F")) return page_key_action::toggle_fullscreen;
    const SDL_Keycode code = named_key(k);
    // Keys with an SDL code are matched as key presses, the rest as typed text, so a symbol such
    // as + is found by the character it produces, whatever the keyboard layout.
    switch (code != SDLK_UNKNOWN ? map_player_key_down(code) : map_player_text(k.key)) {
        case player_key::pause: return page_key_action::pause;
        case player_key::mute: return page_key_action::mute;
        case player_key::volume_up: return page_key_action::volume_up;
        case player_key::volume_down: return page_key_action::volume_down;
        case player_key::none: break;
    }
    return page_key_action::browser;
}

}  // namespace

page_key_result map_page_key(const page_key& k, bool playing) {
    if (playing) {
        const page_key_action a = player_key_of(k);
        // Auto-repeats of a player key come back as ignored, not browser, so holding P yields one
        // pause action and the page still claims the key.
        if (a != page_key_action::browser) return action(k.repeat ? page_key_action::ignored : a);
    }
    uint16_t mods = KMOD_NUM;  // the browser already gives the keypad's keys by Num Lock
    if (k.ctrl) mods |= KMOD_LCTRL;
    if (k.shift) mods |= KMOD_LSHIFT;
    if (k.alt) mods |= KMOD_LALT;

    SDL_Keycode code = named_key(k);
    const bool character = code == SDLK_UNKNOWN && single_character(k.key);
    if (character && (k.ctrl || k.alt || k.meta)) {
        // Ctrl with a letter is the desktop's; the rest are the browser's
        // own shortcuts.
        const char c = k.key[0];
        // Both cases fold onto one code, since SDL names letter keys by their lower-case
        // character: Ctrl+Shift+C arrives as "C" and becomes SDLK_c, with Shift kept in mods.
        if (c >= 'a' && c <= 'z') code = SDLK_a + (c - 'a');
        else if (c >= 'A' && c <= 'Z') code = SDLK_a + (c - 'A');
        else return action(page_key_action::browser);
    } else if (character) {
        page_key_result r;
        r.count = map_text_input(k.key, r.codes, 4);
        // A character that maps to no codes goes back to the browser.
        r.action = r.count ? page_key_action::codes : page_key_action::browser;
        return r;
    }
    if (code == SDLK_UNKNOWN) return action(page_key_action::browser);
    const key_result d = map_key_down(code, mods);
    switch (d.action) {
        case key_action::toggle_fullscreen: return action(page_key_action::toggle_fullscreen);
        case key_action::quit: return action(page_key_action::quit);
        case key_action::codes: {
            page_key_result r;
            r.action = page_key_action::codes;
            r.count = d.count;
            for (int i = 0; i < d.count; ++i) r.codes[i] = d.codes[i];
            return r;
        }
        default: return action(page_key_action::browser);  // F12 stays the browser's
    }
}
