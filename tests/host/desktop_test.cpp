// The desktop back end on SDL's offscreen video driver and disk audio
// driver: a real window, renderer and sound stream, no display or sound
// card needed.

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "binary_emulator.h"
#include "host/desktop.h"
#include "host/letterbox.h"
#include "host/scanout.h"
#include "music/opl_emulator.h"
#include "platform/vga.h"

namespace {

class desktop : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        desktop_options options;
        options.scale = 2;
        options.farewell_ms = 0;
        options.opl_core = default_opl_core();
        std::string error;
        host_ = make_desktop_host(options, vga, error);
        if (!host_) GTEST_SKIP() << "no offscreen window: " << error;
        set_platform_backends(host_->backends());
    }
    void TearDown() override {
        if (host_) host_->stop();
        set_platform_backends({});
    }
    std::unique_ptr<host> host_;
};

// Empty when SDL can open a window here, else why not. Leaves SDL closed.
std::string window_unavailable() {
    std::string why;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
    } else {
        SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        if (!w) why = SDL_GetError();
        if (w) SDL_DestroyWindow(w);
    }
    SDL_Quit();
    return why;
}

void push_key(SDL_Keycode key, uint16_t modifiers = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = modifiers;
    SDL_PushEvent(&e);
}

void push_text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

TEST_F(desktop, boots_the_card_into_text_mode_colours) {
    EXPECT_EQ(vga.mode, 3);
    EXPECT_EQ(vga.dac[7 * 3], 42);  // light grey, the teletype's colour
    EXPECT_EQ(vga.dac[63 * 3], 63);
}

SDL_Window* the_window() {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
}

// The window keeps its 320 x 240 minimum once the renderer exists, and a
// scale too large for the screen is brought down to one that fits it.
TEST_F(desktop, the_window_keeps_its_minimum_and_fits_the_screen) {
    SDL_Window* window = the_window();
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    SDL_SetWindowSize(window, 10, 10);
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_GE(w, 320);
    EXPECT_GE(h, 240);

    host_->stop();
    desktop_options huge;
    huge.scale = 16;
    std::string error;
    testing::internal::CaptureStderr();
    host_ = make_desktop_host(huge, vga, error);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(host_, nullptr) << error;
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    SDL_GetWindowSize(the_window(), &w, &h);
    EXPECT_LE(w, usable.w);
    EXPECT_LE(h, usable.h);
    EXPECT_EQ(w * 3, h * 4);
    EXPECT_NE(said.find("does not fit"), std::string::npos) << said;
}

TEST_F(desktop, keys_arrive_as_the_show_reads_them) {
    push_key(SDLK_UP);
    push_text("\xC3\xA9");
    push_key(SDLK_F11);  // the window's, not the show's
    push_key(SDLK_RETURN, KMOD_LALT);
    push_key(SDLK_F11);
    push_key(SDLK_ESCAPE);
    ASSERT_TRUE(key_available());
    EXPECT_EQ(key_read(), 0);
    EXPECT_EQ(key_read(), 72);
    EXPECT_EQ(key_read(), 0x82);
    EXPECT_EQ(key_read(), 27);
    EXPECT_FALSE(key_available());
}

TEST_F(desktop, wait_key_returns_when_a_key_arrives) {
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        push_text("x");  // SDL's event queue takes events from any thread
    });
    EXPECT_EQ(key_read(), 'x');
    typist.join();
}

std::atomic<uint64_t> g_ticks{0};
void count_tick() { ++g_ticks; }

// Waits until the clock has run `ticks` in all; the limit is one only a
// clock that does not run reaches, however loaded the machine.
void wait_for_ticks(uint64_t ticks) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_ticks.load() < ticks && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(desktop, clock_runs_ticks_until_stopped) {
    g_ticks = 0;
    tick_source* clock = host_->backends().clock;
    ASSERT_NE(clock, nullptr);
    clock->start(1000, count_tick);
    wait_for_ticks(20);
    clock->stop();
    const uint64_t stopped = g_ticks.load();
    EXPECT_GE(stopped, 20u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(g_ticks.load(), stopped);
}

TEST_F(desktop, a_lost_sound_device_hands_the_clock_to_the_timer_without_losing_ticks) {
    g_ticks = 0;
    tick_source* clock = host_->backends().clock;
    clock->start(1000, count_tick);
    wait_for_ticks(30);
    ASSERT_GE(g_ticks.load(), 30u);
    testing::internal::CaptureStderr();
    // The device's id is not known here; only the show's own device matches.
    for (Uint32 id = 1; id < 16; ++id) {
        SDL_Event removed{};
        removed.type = SDL_AUDIODEVICEREMOVED;
        removed.adevice.which = id;
        removed.adevice.iscapture = 0;
        SDL_PushEvent(&removed);
    }
    const auto switched = std::chrono::steady_clock::now();
    key_available();  // the frame loop's key check pumps the events
    const uint64_t at_switch = g_ticks.load();
    // The timer carries on: 50 more ticks come (waited for, as a loaded
    // machine may give the timer its core late), and no more than the time
    // since the switch allows, so none are repeated in a burst from zero.
    wait_for_ticks(at_switch + 50);
    const uint64_t after = g_ticks.load();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the sound device went away"), std::string::npos) << said;
    const double elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - switched).count();
    EXPECT_GE(after, at_switch + 50);
    EXPECT_LE(after, at_switch + static_cast<uint64_t>(elapsed_ms * 1.0) + 60);
    clock->stop();
}

TEST_F(desktop, f12_asks_for_a_screenshot_instead_of_a_key) {
    host_->stop();
    static int shots = 0;
    desktop_options options;
    options.farewell_ms = 0;
    options.scale = 1;
    options.screenshot = [](const vga_state&) { ++shots; };
    std::string error;
    host_ = make_desktop_host(options, vga, error);
    ASSERT_NE(host_, nullptr) << error;
    set_platform_backends(host_->backends());
    while (key_available()) key_read();
    push_key(SDLK_F12);
    EXPECT_FALSE(key_available());
    EXPECT_EQ(shots, 1);
}

// What the window shows, read back from its renderer.
struct window_pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

window_pixels read_window() {
    window_pixels p;
    SDL_Window* window = the_window();
    SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &p.width, &p.height) != 0) return p;
    p.argb.resize(static_cast<size_t>(p.width) * p.height);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, p.argb.data(), p.width * 4) != 0)
        p.argb.clear();
    return p;
}

// Every `step`-th source pixel, at the centre of a block of equal pixels
// (so the filter has nothing to blend), must show in the window as the
// scan-out makes it.
void expect_window_shows(const vga_state& screen, int block_w, int block_h) {
    const scanout_size size = scanout_dimensions(screen);
    std::vector<uint32_t> expected(static_cast<size_t>(size.width) * size.height);
    scan_out(screen, scanout_phase{}, expected.data(), size.width);
    const window_pixels shown = read_window();
    ASSERT_FALSE(shown.argb.empty()) << SDL_GetError();
    const screen_rect r = letterbox_4x3(shown.width, shown.height);
    int compared = 0, wrong = 0;
    for (int sy = block_h / 2; sy < size.height; sy += block_h) {
        for (int sx = block_w / 2; sx < size.width; sx += block_w) {
            const int wx = r.x + static_cast<int>((sx + 0.5) * r.w / size.width);
            const int wy = r.y + static_cast<int>((sy + 0.5) * r.h / size.height);
            const uint32_t want = expected[static_cast<size_t>(sy) * size.width + sx] & 0xFFFFFF;
            const uint32_t got = shown.at(wx, wy) & 0xFFFFFF;
            ++compared;
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "source (" << sx << ", " << sy << ") window (" << wx << ", " << wy << "): shown "
                              << std::hex << got << ", scanned out " << want;
        }
    }
    EXPECT_GT(compared, 100);
    EXPECT_EQ(wrong, 0);
}

TEST_F(desktop, presents_every_kind_of_screen_and_shuts_down_twice) {
    // Mode 13h: blocks of 16 x 20 pixels, each in a colour of its own.
    set_video_mode(0x13);
    for (int i = 0; i < 256; ++i) set_dac_entry(static_cast<int16_t>(i), (i * 37) & 255, (i * 91) & 255, 255 - i);
    uint8_t frame[vga_frame_bytes];
    for (int y = 0; y < vga_height; ++y)
        for (int x = 0; x < vga_width; ++x) frame[y * vga_width + x] = static_cast<uint8_t>((y / 20) * 20 + x / 16);
    copy_to_vga(frame);
    wait_retrace();
    expect_window_shows(vga, 16, 20);

    // 80 x 50 text of full blocks, two by two cells in one colour.
    set_video_mode(3);
    console_text_mode();
    console_printf("hello\n");
    uint8_t text[text_frame_bytes];
    for (int row = 0; row < 50; ++row)
        for (int col = 0; col < 80; ++col) {
            text[(row * 80 + col) * 2] = 0xDB;
            text[(row * 80 + col) * 2 + 1] = static_cast<uint8_t>(((row / 2) * 3 + col / 2) % 16);
        }
    copy_to_text(text);  // takes one refresh
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_PushEvent(&resize);
    wait_retrace();
    expect_window_shows(vga, 16, 16);

    host_->stop();
    host_->stop();
    wait_retrace();  // after the window has gone: returns at once
    host_.reset();
}

// While the show plays, P and Pause stop its clock until pressed again, and
// the keys never reach the show; +, - and M set the volume.
TEST_F(desktop, pause_holds_the_clock_until_pressed_again) {
    g_ticks = 0;
    tick_source* clock = host_->backends().clock;
    clock->start(1000, count_tick);
    wait_for_ticks(30);
    testing::internal::CaptureStderr();
    push_key(SDLK_PAUSE);
    EXPECT_FALSE(key_available());
    // A tick under way when the pause came may end late on a loaded machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t held = g_ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(g_ticks.load(), held);
    push_text("p");
    EXPECT_FALSE(key_available());
    wait_for_ticks(held + 30);
    EXPECT_GE(g_ticks.load(), held + 30);
    push_text("-");
    push_text("m");
    EXPECT_FALSE(key_available());
    clock->stop();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("paused"), std::string::npos) << said;
    EXPECT_NE(said.find("playing on"), std::string::npos) << said;
    EXPECT_NE(said.find("volume 87%"), std::string::npos) << said;
    EXPECT_NE(said.find("muted"), std::string::npos) << said;
}

// Holding P: the keyboard repeats the key press and the text it types; only
// the first press pauses, the repeats neither resume nor reach the show.
TEST_F(desktop, a_held_p_pauses_once) {
    g_ticks = 0;
    tick_source* clock = host_->backends().clock;
    clock->start(1000, count_tick);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_p;
        e.key.repeat = i > 0;
        SDL_PushEvent(&e);
        push_text("p");
        EXPECT_FALSE(key_available());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    clock->stop();  // plays on: a stopped clock is not held
    EXPECT_NE(said.find("paused"), std::string::npos) << said;
    EXPECT_EQ(said.find("paused"), said.rfind("paused")) << said;
    EXPECT_EQ(said.find("playing on"), std::string::npos) << said;
}

// Escape while paused ends the pause at once and reaches the show, so a
// paused show can still be left: pressed while the retrace wait holds, or
// already waiting when the wait begins (on a loaded machine a typist can be
// that early: the wait's own drain takes it after the pause began). Should
// the wait stay held, a rescuer resumes the show after 30 s (a limit no
// load reaches, 3 s was reached once at load 60) and the test fails.
void escape_ends_a_pause(tick_source* clock, bool queued_before_the_wait) {
    clock->start(1000, count_tick);
    testing::internal::CaptureStderr();
    push_key(SDLK_PAUSE);
    EXPECT_FALSE(key_available());
    if (queued_before_the_wait) push_key(SDLK_ESCAPE);
    std::atomic<bool> returned{false}, rescued{false};
    std::thread typist([&] {
        if (!queued_before_the_wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            push_key(SDLK_ESCAPE);
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!returned && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned) {
            rescued = true;
            push_key(SDLK_PAUSE);
        }
    });
    wait_retrace();
    returned = true;
    typist.join();
    clock->stop();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(rescued) << "the pause held the Escape back";
    ASSERT_TRUE(key_available());
    EXPECT_EQ(key_read(), 27);
}

TEST_F(desktop, escape_ends_a_pause_and_reaches_the_show) { escape_ends_a_pause(host_->backends().clock, false); }

TEST_F(desktop, escape_queued_before_the_retrace_wait_ends_the_pause) {
    escape_ends_a_pause(host_->backends().clock, true);
}

// After a show the last text screen stays until a key is pressed or the
// farewell time has passed; without a show, or with no farewell time, the
// window closes at once.
TEST_F(desktop, the_farewell_stays_until_a_key_or_its_time) {
    struct farewell_case {
        bool show, key;
        int farewell_ms;
        double min_ms, max_ms;
    } cases[] = {{true, false, 2000, 1950, 20000},
                 {true, true, 2000, 0, 1500},
                 {false, false, 2000, 0, 1500},
                 {true, false, 0, 0, 1500}};
    // Closing a window may take a loaded machine a second; waiting for the
    // farewell when none is due takes all its 2 s.
    for (const farewell_case& c : cases) {
        host_->stop();
        desktop_options options;
        options.scale = 1;
        options.farewell_ms = c.farewell_ms;
        std::string error;
        host_ = make_desktop_host(options, vga, error);
        ASSERT_NE(host_, nullptr) << error;
        set_platform_backends(host_->backends());
        set_video_mode(3);
        console_printf("Remember: you are good enough.\n");
        if (c.show) {
            host_->backends().clock->start(1000, count_tick);
            host_->backends().clock->stop();
        }
        if (c.key) push_text("x");
        const auto before = std::chrono::steady_clock::now();
        host_->stop();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
        EXPECT_GE(ms, c.min_ms) << c.show << c.key << c.farewell_ms;
        EXPECT_LE(ms, c.max_ms) << c.show << c.key << c.farewell_ms;
    }
}

// Fullscreen hides the mouse cursor.
TEST_F(desktop, fullscreen_hides_the_cursor) {
    push_key(SDLK_F11);
    key_available();
    wait_retrace();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    push_key(SDLK_F11);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&motion);
    key_available();
    wait_retrace();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// Closing the window is Escape for good: the start prompt goes on and the
// show's first key read ends it. The quit stays set, so this runs apart.
TEST(desktop_quit, closing_the_window_acts_as_escape) {
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const std::string why = window_unavailable();
        if (!why.empty()) GTEST_SKIP() << "no offscreen window: " << why;
    }
    // The child starts afresh from the test binary; under an emulator it
    // cannot (the binary is the target's), and is forked as it stands.
    GTEST_FLAG_SET(death_test_style, GOODENOUGH_EMULATED ? "fast" : "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
            std::string error;
            desktop_options options;
            options.opl_core = default_opl_core();
            auto host = make_desktop_host(options, vga, error);
            if (!host) std::exit(2);
            set_platform_backends(host->backends());
            SDL_Event close{};
            close.type = SDL_WINDOWEVENT;
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&close);
            const bool ok = key_read() == 27 && quit_requested() && key_read() == 27;
            host->stop();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
