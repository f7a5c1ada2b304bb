#include "host/headless.h"

#include <algorithm>

#include "platform/vga.h"

void headless_host::attach_sound(opl_emulator* chip, tick_scheduler::sample_sink sink, void* context) {
    chip_ = chip;
    scheduler_.attach_chip(chip, sink, context);
}

void headless_host::attach_sound_thread(opl_emulator* chip, tick_scheduler::sample_sink sink, void* context) {
    threaded_ = std::make_unique<threaded_chip>(*chip, sink, context);
    attach_sound(threaded_.get(), nullptr, nullptr);
}

void headless_host::wait_retrace() {
    if (!scheduler_.running()) return;
    // The next refresh boundary after now; now is the later of the last
    // boundary and the last tick an idle pass ran to.
    const uint64_t refresh_of_last_tick =
        scheduler_.ticks_run() * pixel_clock_hz / (static_cast<uint64_t>(rate_) * refresh_clocks);
    refreshes_ = std::max(refreshes_, refresh_of_last_tick) + 1;
    scheduler_.run_until_time(refreshes_ * refresh_clocks, pixel_clock_hz);
}

void headless_host::idle_iteration() {
    if (!scheduler_.running()) return;
    scheduler_.run_until_time(scheduler_.ticks_run() + 1, static_cast<uint64_t>(rate_));
}

// The start key is pressed at once; nothing else ever waits for a key.
void headless_host::wait_key() { keyboard_push(13); }

void headless_host::start(int32_t rate_hz, void (*tick)()) {
    refreshes_ = 0;
    rate_ = rate_hz;
    scheduler_.start(rate_hz, tick);
}

void headless_host::stop() {
    if (scheduler_.running()) {
        // The sound runs up to the moment the clock stops: the last refresh.
        if (chip_) scheduler_.render_until_sample(refreshes_ * refresh_clocks * chip_->sample_rate() / pixel_clock_hz);
        scheduler_.stop();
    }
    // Every sample is in the sink before the caller closes it.
    if (threaded_) threaded_->finish();
}

platform_backends headless_host::backends() {
    platform_backends b;
    b.display = this;
    b.keyboard = this;
    b.clock = this;
    b.chip = chip_;  // the threaded front when there is one
    return b;
}
