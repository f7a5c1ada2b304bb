#pragma once
// The tick clock used when there is no sound stream to drive it: a thread
// that runs tick j at j / rate seconds after start by a monotonic clock and
// sleeps in between. Ticks never overlap (one thread runs them all) and
// none is lost: after a stall the missed ticks run back to back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "host/tick_scheduler.h"
#include "platform/backend.h"

// The time the thread lives by. The real one is steady_clock; tests drive
// the thread with a fake.
class clock_port {
public:
    virtual ~clock_port() = default;
    virtual int64_t now_ns() = 0;
    // Sleep until now_ns() >= deadline, or until wake() has been called
    // (after which every sleep returns at once until rearm()).
    virtual void sleep_until_ns(int64_t deadline) = 0;
    virtual void wake() = 0;
    virtual void rearm() = 0;
};

class steady_clock_port : public clock_port {
public:
    int64_t now_ns() override;
    void sleep_until_ns(int64_t deadline) override;
    void wake() override;
    void rearm() override;

private:
    std::mutex mutex_;
    std::condition_variable woken_cv_;
    bool woken_ = false;
};

// When the tick under way was due, for a chip that plays each write at its
// tick's own time rather than when the tick happened to run.
class tick_timing {
public:
    virtual ~tick_timing() = default;
    // False when the caller is not inside one of this clock's ticks.
    virtual bool running_tick_due_ns(int64_t& due_ns) const = 0;
};

class timer_clock final : public tick_source, public tick_timing {
public:
    timer_clock();                           // by steady_clock
    explicit timer_clock(clock_port& port);  // by the given time
    ~timer_clock() override;

    void start(int32_t rate_hz, void (*tick)()) override;
    // Take over a clock that has run `ticks_done` ticks: the next one is due
    // as if this clock had run them all, so none is lost or repeated.
    void resume(int32_t rate_hz, void (*tick)(), uint64_t ticks_done);
    // The tick under way finishes; none runs after stop() returns.
    void stop() override;
    // The display's refreshes begin at epoch_ns + refresh_start_ns(k) on the
    // clock's time (see refresh_clock.h). The thread then wakes just before
    // each refresh and runs the ticks due by its start, so a frame reads the
    // same count whenever in the refresh it looks, as on the headless clock.
    // Before start().
    void set_refresh_epoch(int64_t epoch_ns);
    // The thread asks to be woken ahead of ordinary work (for a real chip,
    // whose writes are heard when the ticks run). Before start().
    void set_timely() { timely_ = true; }

    // Valid once stopped.
    uint64_t ticks_run() const { return scheduler_.ticks_run(); }
    // On the clock's time; true only on the clock's thread, inside a tick.
    bool running_tick_due_ns(int64_t& due_ns) const override;

private:
    void run();

    steady_clock_port own_port_;
    clock_port& port_;
    tick_scheduler scheduler_;  // touched only by the thread while it runs
    int32_t rate_ = 0;
    uint64_t resumed_from_ = 0;  // ticks another clock ran before this one took over
    bool on_refreshes_ = false;
    bool timely_ = false;
    int64_t refresh_epoch_ns_ = 0;
    int64_t start_ns_ = 0;  // the clock's origin; the thread's own
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
