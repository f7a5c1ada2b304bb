#pragma once
// The headless back end: no window, no sound device, a virtual clock. Each
// retrace wait (and each text frame) advances virtual time by exactly one
// refresh of 70.086 Hz and runs every tick that falls inside, in order. It
// runs as fast as the processor allows and is deterministic.

#include <cstdint>
#include <memory>

#include "host/refresh_clock.h"
#include "host/threaded_chip.h"
#include "host/tick_scheduler.h"
#include "platform/backend.h"
#include "platform/host.h"

class headless_host final : public host, public display_backend, public keyboard_backend, public tick_source {
public:
    // Attach the chip that renders the show's sound, and where it goes;
    // backends() then hands the show that chip. Without one the show's
    // register writes go nowhere.
    void attach_sound(opl_emulator* chip, tick_scheduler::sample_sink sink, void* context);
    // The same, with the chip and the sink on a thread of their own (see
    // threaded_chip.h): the same samples, and the frames never wait for them.
    // backends() hands the show the thread's front.
    void attach_sound_thread(opl_emulator* chip, tick_scheduler::sample_sink sink, void* context);

    void wait_retrace() override;
    void screen_changed(const vga_state&) override {}
    void text_frame_presented() override { wait_retrace(); }
    // A pass that showed nothing took until the next tick.
    void idle_iteration() override;
    void pump() override {}
    void wait_key() override;
    void start(int32_t rate_hz, void (*tick)()) override;
    // The clock's stop and the host's are one: the sound renders up to the
    // last refresh and, with a threaded chip, the sink has every sample when
    // it returns.
    void stop() override;

    platform_backends backends() override;
    uint64_t refreshes() const override { return refreshes_; }
    const tick_scheduler& scheduler() const { return scheduler_; }

private:
    tick_scheduler scheduler_;
    opl_emulator* chip_ = nullptr;
    std::unique_ptr<threaded_chip> threaded_;
    uint64_t refreshes_ = 0;  // refresh boundaries reached since the tick clock started
    int32_t rate_ = 0;
};
