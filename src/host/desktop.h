#pragma once
// The desktop host: an SDL2 window that scans out the simulated VGA it is
// handed, the keyboard, and the sound device whose sample clock drives the
// tick clock (stream_clock.h; the timer clock when there is no device or it
// goes away, fallback_clock.h).

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/vga.h"

class board_chip;

struct desktop_options {
    bool fullscreen = false;
    int scale = 0;         // 0: pick from the screen size
    std::string opl_core;  // emulator core for the sound
    // A real chip instead (--opl serial:): no sound device is opened and the
    // tick clock is the timer's, each tick at its own time.
    board_chip* board = nullptr;
    int audio_buffer = 512;  // samples per request asked of the sound device
    bool vsync = false;      // present in step with the screen's own refresh
    // How long the last text screen stays after the show (a key closes it
    // sooner); 0: the window closes at once.
    int farewell_ms = 4000;
    // F12: save the picture on screen (null: F12 does nothing).
    void (*screenshot)(const vga_state& screen) = nullptr;
};

// A window that shows `screen` (the card the show draws on, which must
// outlive the host). stop() stops the clock and the sound first, then closes
// the window. Null (with `error` set) when no window can be opened.
std::unique_ptr<host> make_desktop_host(const desktop_options& options, const vga_state& screen, std::string& error);
