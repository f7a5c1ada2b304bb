#include "web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "host/letterbox.h"
#include "host/refresh_clock.h"
#include "host/scanout.h"
#include "music/opl_emulator.h"
#include "web/page_keys.h"

// The page's side of these calls is Module.gePage in index.html. Their
// bodies are JavaScript, which clang-format would rewrite as C++.
// clang-format off
EM_JS(void, web_canvas_size, (int* w, int* h), {
    const s = Module.gePage.canvasSize();
    HEAP32[w >> 2] = s[0];
    HEAP32[h >> 2] = s[1];
});
EM_JS(void, web_present,
      (const uint8_t* rgba, int w, int h, int rx, int ry, int rw, int rh, int fx, int fy, double at_sample), {
    Module.gePage.present(HEAPU8.subarray(rgba, rgba + w * h * 4), w, h, rx, ry, rw, rh, fx, fy, at_sample);
});
EM_JS(void, web_present_repeat, (double at_sample), { Module.gePage.presentRepeat(at_sample); });
EM_ASYNC_JS(int, web_clock_begin, (int rate, int wait_ms), {
    return await Module.gePage.clockBegin(rate, wait_ms);
});
EM_JS(void, web_clock_end, (), { Module.gePage.clockEnd(); });
EM_JS(double, web_ms_until, (double sample), { return Module.gePage.msUntil(sample); });
EM_ASYNC_JS(void, web_sleep_ms, (double ms), {
    await new Promise(resolve => setTimeout(resolve, ms));
});
// A turn of the browser's event loop without a timer's minimum delay.
EM_ASYNC_JS(void, web_yield, (), {
    await new Promise(resolve => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
});
EM_ASYNC_JS(void, web_wait_input, (int ms), { await Module.gePage.waitInput(ms); });
EM_ASYNC_JS(int, web_sound_ready, (int wait_ms), { return await Module.gePage.soundReady(wait_ms); });
EM_JS(void, web_audio_push, (const int16_t* samples, int count), {
    Module.gePage.pushSamples(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
EM_JS(void, web_toggle_fullscreen, (), { Module.gePage.toggleFullscreen(); });
EM_JS(void, web_toggle_pause, (), { Module.gePage.togglePause(); });
EM_JS(void, web_resume, (), { Module.gePage.resume(); });
EM_JS(void, web_change_volume, (int step), { Module.gePage.changeVolume(step); });
EM_JS(double, web_now_ms, (), { return performance.now(); });
EM_JS(void, web_page_state, (const char* name), { Module.gePage.state(UTF8ToString(name)); });
// clang-format on

namespace {

// A blink phase lasts 8 refreshes; the prompt wakes at least this often.
constexpr int key_wait_max_ms = 50;
// How long a gesture at the prompt may take to let the sound start (a touch
// lets it when it ends; the worklet loads once).
constexpr int start_sound_wait_ms = 600;

bool g_playing = false;

// Keys (and clicks and taps, as Enter) before the show plays wait here until
// the prompt has seen that the sound could start with them.
uint8_t g_start_keys[16];
int g_start_key_count = 0;
bool g_start_requested = false;

void hold_start_keys(const uint8_t* codes, int count) {
    for (int i = 0; i < count && g_start_key_count < 16; ++i) g_start_keys[g_start_key_count++] = codes[i];
    g_start_requested = true;
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void*) {
    page_key key;
    key.key = e->key;
    key.numpad = e->location == DOM_KEY_LOCATION_NUMPAD;
    key.ctrl = e->ctrlKey;
    key.shift = e->shiftKey;
    key.alt = e->altKey;
    key.meta = e->metaKey;
    key.repeat = e->repeat;
    const page_key_result r = map_page_key(key, g_playing);
    switch (r.action) {
        case page_key_action::browser: return EM_FALSE;
        case page_key_action::ignored: break;
        case page_key_action::codes:
            if (!g_playing) {
                hold_start_keys(r.codes, r.count);
                break;
            }
            for (int i = 0; i < r.count; ++i) keyboard_push(r.codes[i]);
            web_resume();
            break;
        case page_key_action::toggle_fullscreen:
            if (!e->repeat) web_toggle_fullscreen();
            break;
        case page_key_action::quit: request_quit(); break;
        case page_key_action::pause: web_toggle_pause(); break;
        case page_key_action::mute: web_change_volume(0); break;
        case page_key_action::volume_up: web_change_volume(1); break;
        case page_key_action::volume_down: web_change_volume(-1); break;
    }
    return EM_TRUE;
}

double g_last_console_present_ms = -1e9;
web_live_host* g_host = nullptr;
uint64_t g_last_refresh = 0;

}  // namespace

// A click or tap on the page before the show plays: the key that starts it.
extern "C" EMSCRIPTEN_KEEPALIVE void web_prompt_gesture() {
    if (g_playing) return;
    const uint8_t enter = 13;
    hold_start_keys(&enter, 1);
}

// The page's canvas changed size: draw the screen again.
extern "C" EMSCRIPTEN_KEEPALIVE void web_redraw() {
    if (g_host) g_host->redraw();
}

web_live_host::web_live_host(std::unique_ptr<opl_emulator> chip)
    : chip_(std::move(chip)), frame_(text_pixel_width * text_pixel_height) {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, on_key_down);
    // The simulated card boots into text mode 3, as a PC's BIOS leaves it.
    bool dac_loaded = false;
    for (uint8_t v : vga.dac) dac_loaded |= v != 0;
    if (!dac_loaded) set_video_mode(3);
    g_host = this;
}

web_live_host::~web_live_host() {
    stop();
    if (g_host == this) g_host = nullptr;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
}

platform_backends web_live_host::backends() {
    platform_backends b;
    b.display = this;
    b.keyboard = this;
    b.clock = this;
    // Writes reach the chip only while it sounds; before the show starts
    // they go to it all the same (the show silences it first).
    b.chip = chip_.get();
    return b;
}

void web_live_host::sound_sink(void*, const int16_t* samples, size_t count) {
    web_audio_push(samples, static_cast<int>(count));
}

void web_live_host::start(int32_t rate_hz, void (*tick)()) {
    rate_ = rate_hz;
    // The page's clock: the audio context's position when it runs, the
    // performance clock otherwise (said on the page). The chip plays on the
    // timer clock too while the sound may still come, so it can join in.
    const int clock = chip_ ? web_clock_begin(static_cast<int>(opl_native_rate), 400) : -1;
    if (clock >= 0) inner_.attach_sound(chip_.get(), &web_live_host::sound_sink, this);
    else inner_.attach_sound(nullptr, nullptr, nullptr);
    inner_.start(rate_hz, tick);
    running_ = true;
    g_playing = true;
    web_page_state("playing");
}

void web_live_host::stop() {
    if (!running_) return;
    g_playing = false;
    inner_.stop();
    web_clock_end();
    running_ = false;
    dirty_ = true;
}

void web_live_host::gate(uint64_t sample) {
    // Until the position gets there: it stands still while paused, and a
    // timer may wake early. A step due within a refresh runs at once, so
    // the browser wakes the show about once every two refreshes rather than
    // at each (the sound is then up to a refresh further ahead).
    const double target = static_cast<double>(sample) - web_audio_lead_samples;
    const double refresh_ms = 1000.0 * static_cast<double>(refresh_clocks) / static_cast<double>(pixel_clock_hz);
    if (web_ms_until(target) <= refresh_ms) return;
    for (double ms = web_ms_until(target); ms > 0; ms = web_ms_until(target)) web_sleep_ms(ms < 100 ? ms : 100);
}

void web_live_host::wait_retrace() {
    if (!running_) return;
    inner_.wait_retrace();
    gate(inner_.refreshes() * refresh_clocks * opl_native_rate / pixel_clock_hz);
    const uint64_t refresh = inner_.refreshes();
    if (present_due(refresh)) present(refresh);
}

void web_live_host::idle_iteration() {
    if (!running_) return;
    inner_.idle_iteration();
    const uint64_t ticks = inner_.scheduler().ticks_run();
    gate((ticks * opl_native_rate + static_cast<uint64_t>(rate_) - 1) / static_cast<uint64_t>(rate_));
}

bool web_live_host::present_due(uint64_t refresh) const {
    if (dirty_) return true;
    return scanout_is_text(vga) && refresh / 8 != presented_phase_;
}

void web_live_host::screen_changed(const vga_state&) {
    dirty_ = true;
    if (running_) return;  // the show presents at its retrace waits
    const double now = web_now_ms();
    // The start-up log and the farewell are shown as they are printed, at
    // most once a refresh; the show itself presents at its retrace waits.
    if (now - g_last_console_present_ms < refresh_start_ns(1) / 1e6) return;
    g_last_console_present_ms = now;
    present(refresh_at(static_cast<int64_t>(now * 1e6)));
}

void web_live_host::present(uint64_t refresh, bool force) {
    const scanout_size size = scanout_dimensions(vga);
    scanout_phase phase;
    phase.blink_visible = character_blink_visible(refresh);
    phase.show_cursor = cursor_wanted_ && cursor_blink_visible(refresh);
    scan_out(vga, phase, frame_.data(), size.width);
    const size_t n = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    int cw = 0, ch = 0;
    web_canvas_size(&cw, &ch);
    const screen_rect r = letterbox_4x3(cw, ch);
    // While the show plays the page draws the picture when the sound of its
    // refresh is heard; otherwise at once.
    const double at_sample =
        running_ ? static_cast<double>(refresh * refresh_clocks * opl_native_rate / pixel_clock_hz) : -1.0;
    dirty_ = false;
    presented_phase_ = refresh / 8;
    g_last_refresh = refresh;
    // The page keeps what it drew: a picture the same as the last one, in
    // the same place, costs it no drawing, only its time.
    const bool same_place = size.width == sent_w_ && size.height == sent_h_ && r.x == sent_rect_.x &&
                            r.y == sent_rect_.y && r.w == sent_rect_.w && r.h == sent_rect_.h;
    if (!force && running_ && same_place && std::memcmp(frame_.data(), sent_.data(), n * sizeof(uint32_t)) == 0) {
        web_present_repeat(at_sample);
        return;
    }
    sent_.assign(frame_.begin(), frame_.begin() + static_cast<std::ptrdiff_t>(n));
    sent_w_ = size.width;
    sent_h_ = size.height;
    sent_rect_ = r;
    // 0xAARRGGBB words to the canvas's R, G, B, A bytes.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = frame_[i];
        frame_[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
    const int fx = prescale_factor(size.width, r.w);
    const int fy = prescale_factor(size.height, r.h);
    web_present(reinterpret_cast<const uint8_t*>(frame_.data()), size.width, size.height, r.x, r.y, r.w, r.h, fx, fy,
                at_sample);
}

void web_live_host::redraw() { present(g_last_refresh, true); }

void web_live_host::flush() {
    if (!running_ && dirty_) present(refresh_at(static_cast<int64_t>(web_now_ms() * 1e6)));
}

void web_live_host::wait_key() {
    cursor_wanted_ = true;
    dirty_ = true;
    web_page_state("prompt");
    while (!key_available() && !quit_requested()) {
        if (g_start_requested) {
            // The browser may not have let that gesture start the sound:
            // then the prompt stays and the page asks for another.
            g_start_requested = false;
            const bool go = web_sound_ready(start_sound_wait_ms) != 0;
            for (int i = 0; go && i < g_start_key_count; ++i) keyboard_push(g_start_keys[i]);
            g_start_key_count = 0;
            if (go) break;
        }
        const int64_t now = static_cast<int64_t>(web_now_ms() * 1e6);
        const uint64_t refresh = refresh_at(now);
        if (present_due(refresh)) present(refresh);
        const int64_t next_phase_ns = refresh_start_ns((refresh / 8 + 1) * 8);
        int timeout_ms = static_cast<int>((next_phase_ns - now) / 1000000) + 1;
        if (timeout_ms > key_wait_max_ms) timeout_ms = key_wait_max_ms;
        web_wait_input(timeout_ms);
    }
    cursor_wanted_ = false;
    dirty_ = true;
}

void web_yielding_display::maybe_yield() {
    // The clock is a call out to JavaScript, some 15 ms over a whole show
    // if read at every frame: it is read at every 16th call only, about a
    // millisecond of the show's work apart.
    if (++calls_unchecked_ < 16) return;
    calls_unchecked_ = 0;
    const double now = emscripten_get_now();
    if (now - last_yield_ms_ < 100) return;
    web_yield();
    last_yield_ms_ = emscripten_get_now();
}

void web_yielding_display::wait_retrace() {
    inner_.wait_retrace();
    maybe_yield();
}

void web_yielding_display::text_frame_presented() {
    inner_.text_frame_presented();
    maybe_yield();
}

void web_yielding_display::idle_iteration() {
    inner_.idle_iteration();
    maybe_yield();
}
