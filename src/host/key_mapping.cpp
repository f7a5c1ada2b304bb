/*
 * Turns key presses and typed text into codes and actions, keeping no state between calls. A press
 * is tested against the window's shortcuts first, then the named keys, F1 to F10, the keypad and
 * Ctrl with a letter; what is left comes out as `none`, so that text input can supply it. Typed
 * text is decoded from UTF-8 and looked up in the code page table. Two smaller lookups pick out
 * the player's own keys from the same two kinds of event.
 */
#include "host/key_mapping.h"

#include "host/cp437_font.h"

namespace {

key_result character(uint8_t code) {
    key_result r;
    r.action = key_action::codes;
    r.codes[0] = code;
    r.count = 1;
    return r;
}

// The leading 0 marks the second byte as a scan code, so both must be delivered in this order: Up
// gives 0, 72.
key_result extended(uint8_t scan) {
    key_result r;
    r.action = key_action::codes;
    r.codes[0] = 0;
    r.codes[1] = scan;
    r.count = 2;
    return r;
}

key_result action(key_action a) {
    key_result r;
    r.action = a;
    return r;
}

// The keypad's cursor keys while Num Lock is off.
bool keypad_navigation(SDL_Keycode key, uint8_t& scan) {
    // `scan` is written only when the result is true.
    switch (key) {
        case SDLK_KP_7: scan = 71; return true;       // Home
        case SDLK_KP_8: scan = 72; return true;       // Up
        case SDLK_KP_9: scan = 73; return true;       // PgUp
        case SDLK_KP_4: scan = 75; return true;       // Left
        case SDLK_KP_6: scan = 77; return true;       // Right
        case SDLK_KP_1: scan = 79; return true;       // End
        case SDLK_KP_2: scan = 80; return true;       // Down
        case SDLK_KP_3: scan = 81; return true;       // PgDn
        case SDLK_KP_0: scan = 82; return true;       // Ins
        case SDLK_KP_PERIOD: scan = 83; return true;  // Del
        default: return false;
    }
}

}  // namespace

key_result map_key_down(SDL_Keycode key, uint16_t modifiers) {
    const bool alt = modifiers & KMOD_ALT;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;

    // Tested before the switch, which would turn Enter into 13 whatever the modifiers.
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt) return action(key_action::toggle_fullscreen);
    if (key == SDLK_F11) return action(key_action::toggle_fullscreen);
    if (key == SDLK_F12) return action(key_action::screenshot);

    switch (key) {
        case SDLK_ESCAPE: return character(27);
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return character(13);
        case SDLK_BACKSPACE: return character(8);
        case SDLK_TAB: return shift ? extended(15) : character(9);
        case SDLK_UP: return extended(72);
        case SDLK_DOWN: return extended(80);
        case SDLK_LEFT: return extended(75);
        case SDLK_RIGHT: return extended(77);
        case SDLK_HOME: return extended(71);
        case SDLK_END: return extended(79);
        case SDLK_PAGEUP: return extended(73);
        case SDLK_PAGEDOWN: return extended(81);
        case SDLK_INSERT: return extended(82);
        case SDLK_DELETE: return extended(83);
        case SDLK_F12: return extended(134);
        default: break;
    }
    // Relies on SDL numbering F1 to F10 consecutively: F1 gives 59, F10 gives 68.
    if (key >= SDLK_F1 && key <= SDLK_F10) return extended(static_cast<uint8_t>(59 + (key - SDLK_F1)));

    uint8_t scan = 0;
    // With Num Lock on, the keypad digits fall through to `none`.
    if (!(modifiers & KMOD_NUM) && keypad_navigation(key, scan)) return extended(scan);

    // Ctrl with a letter gives the control character, as the BIOS does;
    // Ctrl+C stands for the break the terminal would send.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
        if (key == SDLK_c) return action(key_action::quit);
        // Ctrl+A gives 1 and Ctrl+Z gives 26.
        return character(static_cast<uint8_t>(key - SDLK_a + 1));
    }
    return action(key_action::none);
}

// The output gets no terminator; the returned count alone marks its end.
int map_text_input(const char* utf8, uint8_t* out, int capacity) {
    int count = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p && count < capacity) {
        uint32_t cp;
        int len;
        if (p[0] < 0x80) {
            cp = p[0];
            len = 1;
        } else if ((p[0] >> 5) == 6) {
            cp = p[0] & 0x1F;
            len = 2;
        } else if ((p[0] >> 4) == 14) {
            cp = p[0] & 0x0F;
            len = 3;
        } else if ((p[0] >> 3) == 30) {
            cp = p[0] & 0x07;
            len = 4;
        } else {
            ++p;  // a stray continuation byte
            continue;
        }
        int i = 1;
        for (; i < len; ++i) {
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            if ((p[i] & 0xC0) != 0x80) break;  // also stops at the terminator
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        p += i;
        // `p` stands on the byte that broke the sequence, so that byte is read afresh: C3 41 loses
        // C3 but keeps the A.
        if (i < len) continue;  // malformed: dropped

        if (cp >= 0x20 && cp < 0x7F) {
            out[count++] = static_cast<uint8_t>(cp);
            continue;
        }
        // Only the upper half is searched, and without a match nothing is written.
        for (int code = 0x80; code < 256; ++code) {
            if (cp437_unicode[code] == cp) {
                out[count++] = static_cast<uint8_t>(code);
                break;
            }
        }
    }
    return count;
}

player_key map_player_key_down(SDL_Keycode key) {
    switch (key) {
        case SDLK_PAUSE: return player_key::pause;
        case SDLK_AUDIOMUTE:
        case SDLK_MUTE: return player_key::mute;
        case SDLK_VOLUMEUP: return player_key::volume_up;
        case SDLK_VOLUMEDOWN: return player_key::volume_down;
        default: return player_key::none;
    }
}

player_key map_player_text(const char* utf8) {
    // Exactly one byte passes. The first test also keeps an empty string from being read beyond
    // its terminator.
    if (!utf8[0] || utf8[1]) return player_key::none;
    switch (utf8[0]) {
        case 'p':
        case 'P': return player_key::pause;
        case 'm':
        case 'M': return player_key::mute;
        case '+':
        case '=': return player_key::volume_up;
        case '-': return player_key::volume_down;
        default: return player_key::none;
    }
}
