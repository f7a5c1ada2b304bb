#pragma once
// The headless back end: no window, no sound device, a virtual clock. Each
// retrace wait (and each text frame) advances virtual time by exactly one
// refresh of 70.086 Hz and runs every tick that falls inside, in order. It
// runs as fast as the processor allows and is deterministic.

#include <cstdint>

#include "host/tick_scheduler.h"
#include "platform/backend.h"

// One refresh lasts 800 x 449 pixel clocks of 25.175 MHz.
constexpr uint64_t refresh_clocks = 800 * 449;
constexpr uint64_t pixel_clock_hz = 25175000;

class headless_host : public display_backend, public keyboard_backend, public tick_source {
public:
    // Attach the chip that renders the show's sound, and where it goes.
    void attach_sound(opl_emulator* chip, tick_scheduler::sample_sink sink, void* context);

    void wait_retrace() override;
    void screen_changed(const vga_state&) override {}
    void text_frame_presented() override { wait_retrace(); }
    // A pass that showed nothing took until the next tick.
    void idle_iteration() override;
    void pump() override {}
    void wait_key() override;
    void start(int32_t rate_hz, void (*tick)()) override;
    void stop() override;

    platform_backends backends(sound_chip* chip);
    uint64_t refreshes() const { return refreshes_; }
    const tick_scheduler& scheduler() const { return scheduler_; }

private:
    tick_scheduler scheduler_;
    opl_emulator* chip_ = nullptr;
    uint64_t refreshes_ = 0;  // refresh boundaries reached since the tick clock started
    int32_t rate_ = 0;
};
