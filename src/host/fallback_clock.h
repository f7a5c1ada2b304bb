#pragma once
// The desktop's tick clock: the sound stream's clock while there is a sound
// device, the timer clock when there is none or once the device has gone.
// The switch happens between two ticks: the stream clock stops where it is
// and the timer carries on from the same tick, as if it had run them all, so
// the show keeps its time and no tick is lost or run twice.

#include <cstdint>

#include "host/timer_clock.h"
#include "platform/backend.h"

// A tick source that can say how many ticks it has run.
class counted_clock : public tick_source {
public:
    // Ticks run since start(); exact once stop() has returned.
    virtual uint64_t ticks_run() = 0;
    // No tick runs while paused; the clock carries on from the same tick.
    virtual void set_paused(bool paused) = 0;
};

class fallback_clock final : public tick_source {
public:
    // `primary` may be null (no sound device): the timer runs every tick.
    fallback_clock(counted_clock* primary, timer_clock& timer) : primary_(primary), timer_(timer) {}

    // A primary found (or closed) later; only while the clock is stopped.
    void set_primary(counted_clock* primary) {
        if (!running_) primary_ = primary;
    }

    void start(int32_t rate_hz, void (*tick)()) override;
    void stop() override;

    // The primary's source has gone (from the thread that calls start and
    // stop): from the next tick on the timer runs them. Once only; later
    // calls change nothing.
    void primary_lost();
    bool on_primary() const { return primary_ != nullptr; }
    // Paused, no tick runs; afterwards the show's time goes on from the same
    // tick, as if the pause had not been.
    void set_paused(bool paused);
    bool running() const { return running_; }

private:
    tick_source& current() { return primary_ ? static_cast<tick_source&>(*primary_) : timer_; }

    counted_clock* primary_;
    timer_clock& timer_;
    bool running_ = false;
    bool paused_ = false;
    uint64_t held_ticks_ = 0;  // ticks run when the timer was paused
    int32_t rate_ = 0;
    void (*tick_)() = nullptr;
};
