#include "host/fallback_clock.h"

void fallback_clock::start(int32_t rate_hz, void (*tick)()) {
    rate_ = rate_hz;
    tick_ = tick;
    current().start(rate_hz, tick);
    running_ = true;
}

void fallback_clock::stop() {
    if (running_) current().stop();
    running_ = false;
}

void fallback_clock::primary_lost() {
    if (!primary_) return;
    counted_clock* lost = primary_;
    primary_ = nullptr;
    if (!running_) return;
    // After stop() returns the stream runs no more ticks, so the count is
    // final and the timer's first tick is the one after it.
    lost->stop();
    timer_.resume(rate_, tick_, lost->ticks_run());
}
