// The desktop's events: keys for the show and for the player, the window's
// own events, and the waits that sleep in the event queue.

#include <SDL.h>

#include <cstdint>
#include <functional>

#include "host/key_mapping.h"
#include "host/sdl_desktop.h"
#include "platform/vga.h"

namespace {

// A cursor blink phase lasts 8 refreshes (114 ms); waiting for keys wakes at
// least this often to redraw and to notice a quit request from a signal.
constexpr int key_wait_max_ms = 50;

}  // namespace

int sdl_desktop::handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: request_quit(); return 0;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) request_quit();
            dirty_ = true;  // resized, exposed, restored: draw again
            return 0;
        case SDL_AUDIODEVICEREMOVED:
            if (audio_ && !event.adevice.iscapture && event.adevice.which == audio_) sound_device_lost();
            return 0;
        case SDL_RENDER_TARGETS_RESET: dirty_ = true; return 0;
        case SDL_RENDER_DEVICE_RESET:
            // The textures went with the device; make them again.
            if (picture_) SDL_DestroyTexture(picture_);
            picture_ = nullptr;
            dirty_ = true;
            return 0;
        case SDL_MOUSEMOTION: last_motion_ns_ = refresh_.now_ns(); return 0;
        case SDL_KEYDOWN: {
            key_pressed_ = true;
            key_repeating_ = event.key.repeat != 0;
            const SDL_Keycode key = event.key.keysym.sym;
            if (clock_.running() && !event.key.repeat && player_action(map_player_key_down(key))) return 0;
            const key_result r = map_key_down(event.key.keysym.sym, event.key.keysym.mod);
            if (r.action == key_action::toggle_fullscreen) {
                if (!event.key.repeat) toggle_fullscreen();
            } else if (r.action == key_action::screenshot) {
                if (!event.key.repeat && screenshot_) screenshot_(*screen_);
            } else if (r.action == key_action::quit) {
                request_quit();
            } else if (r.action == key_action::codes) {
                for (int i = 0; i < r.count; ++i) {
                    keyboard_push(r.codes[i]);
                    if (r.codes[i] == 27) escape_since_pause_ = true;
                }
                keys_pushed_ += r.count;
                keys_since_pause_ += r.count;
                return r.count;
            }
            return 0;
        }
        case SDL_TEXTINPUT: {
            if (clock_.running()) {
                const player_key key = map_player_text(event.text.text);
                if (key != player_key::none) {
                    if (!key_repeating_) player_action(key);
                    return 0;
                }
            }
            uint8_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
            const int n = map_text_input(event.text.text, codes, static_cast<int>(sizeof codes));
            for (int i = 0; i < n; ++i) keyboard_push(codes[i]);
            keys_pushed_ += n;
            keys_since_pause_ += n;
            return n;
        }
        default: return 0;
    }
}

int sdl_desktop::drain_events() {
    int pushed = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) pushed += handle_event(event);
    return pushed;
}

void sdl_desktop::pump() {
    if (!renderer_) return;
    drain_events();
}

void sdl_desktop::dwell(int64_t deadline_ns, const std::function<bool()>& done) {
    while (!done() && !quit_requested()) {
        const int64_t now = refresh_.now_ns();
        if (deadline_ns >= 0 && now >= deadline_ns) return;
        const uint64_t refresh = refresh_at(now);
        update_cursor(now);
        if (present_due(refresh)) present(refresh);
        // Sleep in the event queue until the next blink phase begins.
        const int64_t next_phase_ns = refresh_start_ns((refresh / 8 + 1) * 8);
        int timeout_ms = static_cast<int>((next_phase_ns - refresh_.now_ns()) / 1000000) + 1;
        if (timeout_ms > key_wait_max_ms) timeout_ms = key_wait_max_ms;
        if (timeout_ms < 1) timeout_ms = 1;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout_ms)) {
            handle_event(event);
            drain_events();
        }
    }
}

void sdl_desktop::wait_key() {
    if (!renderer_) {
        request_quit();  // no window, no keys: let the show go on to its end
        return;
    }
    cursor_wanted_ = true;
    dirty_ = true;
    keys_pushed_ = 0;
    dwell(-1, [this] { return keys_pushed_ > 0; });
    cursor_wanted_ = false;
    dirty_ = true;
}
