#pragma once
// The SDL2 desktop's one object, shared by the files that make it up:
// desktop.cpp (the window and what it shows), desktop_sound.cpp (the sound
// device and its stream), desktop_input.cpp (events and keys) and
// desktop_features.cpp (what the window does for the player itself: pause,
// volume, cursor, fullscreen, farewell).

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/board_chip.h"
#include "host/desktop.h"
#include "host/fallback_clock.h"
#include "host/key_mapping.h"
#include "host/refresh_clock.h"
#include "host/scanout.h"
#include "host/stream_clock.h"
#include "host/timer_clock.h"
#include "platform/host.h"
#include "platform/vga.h"

constexpr int volume_steps = 8;

// alsa-lib writes its own diagnostics to stderr while SDL probes for a
// device; they are kept off the terminal so a machine without sound gets
// one warning line of its own.
class quiet_stderr {
public:
    quiet_stderr();
    ~quiet_stderr();
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;

private:
    int64_t saved_;
};

class sdl_desktop final : public host, public display_backend, public keyboard_backend {
public:
    explicit sdl_desktop(const vga_state& screen) : screen_(&screen) {}
    ~sdl_desktop() override { stop(); }

    bool open(const desktop_options& options, std::string& error);

    platform_backends backends() override {
        platform_backends b;
        b.display = this;
        b.keyboard = this;
        b.clock = &show_clock_;
        b.chip = board_ ? static_cast<sound_chip*>(board_) : stream_ ? &stream_->chip() : nullptr;
        return b;
    }
    void stop() override;
    uint64_t refreshes() const override {
        return clock_.running() ? refresh_.current() - clock_start_refresh_ : refresh_unknown;
    }

    void wait_retrace() override;
    void screen_changed(const vga_state&) override;
    void text_frame_presented() override { wait_retrace(); }
    // A pass of the frame loop that presented nothing would spin the
    // processor until the next tick; a nap shorter than a tick costs the
    // show nothing, as every decision it makes is taken from the ticks.
    void idle_iteration() override {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        catch_up();
    }

    void pump() override;
    void wait_key() override;

    void dwell(int64_t deadline_ns, const std::function<bool()>& done);
    void update_cursor(int64_t now_ns);
    // The player's own key: true when `key` was one (and has been acted on).
    bool player_action(player_key key);
    void set_paused(bool paused);
    void change_volume(int step);  // 0: mute or unmute
    void farewell();

private:
    // The tick source the show gets: the fallback clock, with the refresh
    // at which it started noted for refreshes().
    class show_clock final : public tick_source {
    public:
        explicit show_clock(sdl_desktop& desktop) : desktop_(desktop) {}
        void start(int32_t rate_hz, void (*tick)()) override {
            desktop_.clock_start_refresh_ = desktop_.refresh_.current();
            desktop_.show_started_ = true;
            desktop_.clock_.start(rate_hz, tick);
        }
        void stop() override {
            desktop_.set_paused(false);
            desktop_.clock_.stop();
            if (desktop_.board_) desktop_.board_->end();
        }

    private:
        sdl_desktop& desktop_;
    };

    void open_sound(const desktop_options& options);
    void sound_device_lost();
    int handle_event(const SDL_Event& event);  // key codes pushed
    int drain_events();
    void present(uint64_t refresh);
    bool present_due(uint64_t refresh) const;
    void toggle_fullscreen();
    static void audio_callback(void* context, Uint8* stream, int bytes);

    const vga_state* screen_;
    std::thread::id main_thread_ = std::this_thread::get_id();
    bool open_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;  // the scan-out, enlarged by whole factors
    int picture_w_ = 0, picture_h_ = 0;
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(text_pixel_width * text_pixel_height);
    std::vector<uint32_t> rows_;  // sharp_scale's working rows
    bool software_renderer_ = false;

    refresh_clock refresh_;
    bool dirty_ = true;
    int64_t last_present_ns_ = -1;
    uint64_t presented_phase_ = ~0ull;  // refresh / 8 of the last present
    bool cursor_wanted_ = false;

    void catch_up() {
        if (stream_ && clock_.on_primary()) stream_->catch_up();
    }

    std::unique_ptr<stream_clock> stream_;
    board_chip* board_ = nullptr;  // a real chip, played on the timer's clock
    int keys_pushed_ = 0;          // since the last wait began
    // Since the pause began: a key that the retrace wait's own drain takes
    // after the pause key (or after a pause from before that wait) ends it.
    int keys_since_pause_ = 0;
    bool escape_since_pause_ = false;
    bool key_pressed_ = false;  // any key, the window's own included
    // The last key press was the keyboard's auto-repeat: the text it types
    // comes as repeated too, and a held P must not pause and resume by turns.
    bool key_repeating_ = false;
    int64_t last_motion_ns_ = 0;
    bool cursor_shown_ = true;
    bool paused_ = false;
    bool muted_ = false;
    int volume_ = volume_steps;
    bool show_started_ = false;
    int64_t farewell_ns_ = 0;
    // A device with no clock of its own (SDL's disk driver) is paced here
    // to the chip's rate, as a sound card would take the samples.
    bool paced_ = false;
    size_t paced_buffer_ = 0;
    uint64_t paced_samples_ = 0;
    std::chrono::steady_clock::time_point paced_epoch_;
    SDL_AudioDeviceID audio_ = 0;
    timer_clock timer_;
    fallback_clock clock_{nullptr, timer_};
    show_clock show_clock_{*this};
    uint64_t clock_start_refresh_ = 0;
    void (*screenshot_)(const vga_state&) = nullptr;
};
