// The desktop back end on SDL's offscreen video driver and dummy audio
// driver: a real window and renderer, no display needed.

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/desktop.h"
#include "music/opl_emulator.h"
#include "platform/vga.h"

namespace {

class Desktop : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        desktop_options options;
        options.scale = 1;
        options.opl_core = default_opl_core();
        std::string error;
        host_ = make_desktop_host(options, error);
        if (!host_) GTEST_SKIP() << "no offscreen window: " << error;
        set_platform_backends(host_->backends());
    }
    void TearDown() override {
        if (host_) host_->shutdown();
        set_platform_backends({});
    }
    std::unique_ptr<desktop_host> host_;
};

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

TEST_F(Desktop, BootsTheCardIntoTextModeColours) {
    EXPECT_EQ(vga.mode, 3);
    EXPECT_EQ(vga.dac[7 * 3], 42);  // light grey, the teletype's colour
    EXPECT_EQ(vga.dac[63 * 3], 63);
}

TEST_F(Desktop, KeysArriveAsTheShowReadsThem) {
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

TEST_F(Desktop, WaitKeyReturnsWhenAKeyArrives) {
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        push_text("x");  // SDL's event queue takes events from any thread
    });
    EXPECT_EQ(key_read(), 'x');
    typist.join();
}

std::atomic<uint64_t> g_ticks{0};
void count_tick() { ++g_ticks; }

TEST_F(Desktop, ClockRunsTicksUntilStopped) {
    g_ticks = 0;
    tick_source* clock = host_->backends().clock;
    ASSERT_NE(clock, nullptr);
    clock->start(1000, count_tick);
    for (int i = 0; i < 400 && g_ticks.load() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock->stop();
    const uint64_t stopped = g_ticks.load();
    EXPECT_GE(stopped, 20u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(g_ticks.load(), stopped);
}

TEST_F(Desktop, ALostSoundDeviceHandsTheClockToTheTimerWithoutLosingTicks) {
    g_ticks = 0;
    tick_source* clock = host_->backends().clock;
    clock->start(1000, count_tick);
    for (int i = 0; i < 400 && g_ticks.load() < 30; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the sound device went away"), std::string::npos) << said;
    // The timer carries on at the show's rate: about 100 more ticks, none
    // repeated in a burst from zero and none lost to the switch.
    const uint64_t after = g_ticks.load();
    const double elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - switched).count();
    EXPECT_GE(after, at_switch + 50);
    EXPECT_LE(after, at_switch + static_cast<uint64_t>(elapsed_ms * 1.0) + 60);
    clock->stop();
}

TEST_F(Desktop, F12AsksForAScreenshotInsteadOfAKey) {
    host_->shutdown();
    static int shots = 0;
    desktop_options options;
    options.scale = 1;
    options.screenshot = [](const vga_state&) { ++shots; };
    std::string error;
    host_ = make_desktop_host(options, error);
    ASSERT_NE(host_, nullptr) << error;
    set_platform_backends(host_->backends());
    while (key_available()) key_read();
    push_key(SDLK_F12);
    EXPECT_FALSE(key_available());
    EXPECT_EQ(shots, 1);
}

TEST_F(Desktop, PresentsEveryKindOfScreenAndShutsDownTwice) {
    set_video_mode(0x13);
    uint8_t frame[vga_frame_bytes];
    for (int i = 0; i < vga_frame_bytes; ++i) frame[i] = static_cast<uint8_t>(i);
    copy_to_vga(frame);
    wait_retrace();
    set_video_mode(3);
    console_text_mode();
    console_printf("hello\n");
    uint8_t text[text_frame_bytes] = {};
    copy_to_text(text);  // takes one refresh
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_PushEvent(&resize);
    wait_retrace();
    host_->shutdown();
    host_->shutdown();
    wait_retrace();  // after the window has gone: returns at once
    host_.reset();
}

// Closing the window is Escape for good: the start prompt goes on and the
// show's first key read ends it. The quit stays set, so this runs apart.
TEST(DesktopQuit, ClosingTheWindowActsAsEscape) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::string error;
            desktop_options options;
            options.opl_core = default_opl_core();
            auto host = make_desktop_host(options, error);
            if (!host) std::exit(0);  // nothing to test without a window
            set_platform_backends(host->backends());
            SDL_Event close{};
            close.type = SDL_WINDOWEVENT;
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&close);
            const bool ok = key_read() == 27 && quit_requested() && key_read() == 27;
            host->shutdown();
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
