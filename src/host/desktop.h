#pragma once
// The desktop back end: an SDL2 window that scans out the simulated VGA, the
// keyboard, and the sound device whose stream drives the tick clock (with a
// timer-thread clock when no sound device can be opened).

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/vga.h"

struct desktop_options {
    bool fullscreen = false;
    int scale = 0;             // 0: pick from the screen size
    std::string opl_core;      // emulator core for the sound
    // F12: save the picture on screen (null: F12 does nothing).
    void (*screenshot)(const vga_state& screen) = nullptr;
};

class desktop_host {
public:
    virtual ~desktop_host() = default;
    virtual platform_backends backends() = 0;
    // Stops the clock and the sound first, then closes the window. Safe to
    // call twice and from the exit hook.
    virtual void shutdown() = 0;
};

// Null (with `error` set) when no window can be opened.
std::unique_ptr<desktop_host> make_desktop_host(const desktop_options& options, std::string& error);
