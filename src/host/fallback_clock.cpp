#include "host/fallback_clock.h"

void fallback_clock::start(int32_t rate_hz, void (*tick)()) {
    rate_ = rate_hz;
    tick_ = tick;
    current().start(rate_hz, tick);
    running_ = true;
}

void fallback_clock::stop() {
    set_paused(false);
    if (running_) current().stop();
    running_ = false;
}

void fallback_clock::set_paused(bool paused) {
    if (!running_ || paused == paused_) return;
    paused_ = paused;
    if (primary_) {
        primary_->set_paused(paused);
    } else if (paused) {
        timer_.stop();
        held_ticks_ = timer_.ticks_run();
    } else {
        timer_.resume(rate_, tick_, held_ticks_);
    }
}

void fallback_clock::primary_lost() {
    if (!primary_) return;
    counted_clock* lost = primary_;
    primary_ = nullptr;
    if (!running_) return;
    lost->set_paused(false);
    // After stop() returns the stream runs no more ticks, so the count is
    // final and the timer's first tick is the one after it.
    lost->stop();
    // Paused, the timer takes over when the pause ends.
    if (paused_) held_ticks_ = lost->ticks_run();
    else timer_.resume(rate_, tick_, lost->ticks_run());
}
