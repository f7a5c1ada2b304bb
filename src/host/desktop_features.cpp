// What the window does for the player itself rather than for the show:
// pause, volume, fullscreen, the mouse cursor and the farewell screen.

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "host/scanout.h"
#include "host/sdl_desktop.h"

namespace {

// The mouse cursor hides after this long without motion (and always in
// fullscreen).
constexpr int64_t cursor_idle_ns = 2000000000;

}  // namespace

void sdl_desktop::toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_ = true;
}

void sdl_desktop::update_cursor(int64_t now_ns) {
    if (!window_) return;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    const bool show = !full && now_ns - last_motion_ns_ < cursor_idle_ns;
    if (show != cursor_shown_) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
        cursor_shown_ = show;
    }
}

bool sdl_desktop::player_action(player_key key) {
    switch (key) {
        case player_key::none: return false;
        case player_key::pause: set_paused(!paused_); break;
        case player_key::mute: change_volume(0); break;
        case player_key::volume_up: change_volume(1); break;
        case player_key::volume_down: change_volume(-1); break;
    }
    return true;
}

void sdl_desktop::set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
        keys_since_pause_ = 0;
        escape_since_pause_ = false;
    }
    // The board is silenced once its last write is out and gets its state
    // back before the next one.
    if (board_ && !paused) board_->hold(false);
    clock_.set_paused(paused);
    if (board_ && paused) board_->hold(true);
    std::fprintf(stderr, paused ? "goodenough: paused (P or Pause plays on)\n" : "goodenough: playing on\n");
}

void sdl_desktop::change_volume(int step) {
    if (board_) {
        std::fprintf(stderr, "goodenough: the OPL2 board's volume is set on the board\n");
        return;
    }
    if (!stream_ || !audio_) {
        std::fprintf(stderr, "goodenough: playing without sound\n");
        return;
    }
    if (step == 0) {
        muted_ = !muted_;
    } else {
        muted_ = false;
        volume_ = std::clamp(volume_ + step, 0, volume_steps);
    }
    stream_->set_volume(muted_ ? 0 : volume_ * 256 / volume_steps);
    if (muted_) std::fprintf(stderr, "goodenough: sound muted (M unmutes)\n");
    else std::fprintf(stderr, "goodenough: volume %d%%\n", volume_ * 100 / volume_steps);
}

// The show's last text screen, the farewell, stays in the window until a
// key is pressed or a few seconds pass, as it stays on a PC's screen.
void sdl_desktop::farewell() {
    if (!renderer_ || !show_started_ || farewell_ns_ <= 0 || quit_requested() || !scanout_is_text(*screen_)) return;
    std::fflush(stdout);  // the line is on the console while the window shows it
    dirty_ = true;
    keys_pushed_ = 0;
    key_pressed_ = false;
    dwell(refresh_.now_ns() + farewell_ns_, [this] { return key_pressed_ || keys_pushed_ > 0; });
}
