#include "host/timer_clock.h"

#include <chrono>

#include "host/refresh_clock.h"
#include "os/thread_priority.h"

namespace {
// How long before a refresh starts its ticks are run.
constexpr int64_t refresh_early_ns = 1000000;
constexpr uint64_t ns_per_s = 1000000000ull;
// The clock whose thread this is, while it runs ticks.
thread_local const timer_clock* t_ticking = nullptr;
}  // namespace

int64_t steady_clock_port::now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void steady_clock_port::sleep_until_ns(int64_t deadline) {
    const std::chrono::steady_clock::time_point when{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(deadline))};
    std::unique_lock<std::mutex> lock(mutex_);
    woken_cv_.wait_until(lock, when, [this] { return woken_; });
}

void steady_clock_port::wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    woken_cv_.notify_all();
}

void steady_clock_port::rearm() {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = false;
}

timer_clock::timer_clock() : port_(own_port_) {}
timer_clock::timer_clock(clock_port& port) : port_(port) {}
timer_clock::~timer_clock() { stop(); }

void timer_clock::start(int32_t rate_hz, void (*tick)()) { resume(rate_hz, tick, 0); }

void timer_clock::resume(int32_t rate_hz, void (*tick)(), uint64_t ticks_done) {
    stop();
    if (rate_hz <= 0 || !tick) return;
    rate_ = rate_hz;
    resumed_from_ = ticks_done;
    scheduler_.resume(rate_hz, tick, ticks_done);
    stopping_.store(false);
    port_.rearm();
    thread_ = std::thread(&timer_clock::run, this);
}

void timer_clock::set_refresh_epoch(int64_t epoch_ns) {
    on_refreshes_ = true;
    refresh_epoch_ns_ = epoch_ns;
}

void timer_clock::stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    port_.wake();
    thread_.join();
    scheduler_.stop();
}

bool timer_clock::running_tick_due_ns(int64_t& due_ns) const {
    if (t_ticking != this) return false;
    due_ns = start_ns_ + static_cast<int64_t>(scheduler_.ticks_run() * ns_per_s / static_cast<uint64_t>(rate_));
    return true;
}

void timer_clock::run() {
    // The clock's origin lies as far back as the ticks already run, so the
    // next one is due right away.
    const int64_t start =
        port_.now_ns() - static_cast<int64_t>(resumed_from_ * ns_per_s / static_cast<uint64_t>(rate_));
    start_ns_ = start;
    t_ticking = this;
    if (timely_) os_prefer_timely_thread();
    while (!stopping_.load()) {
        if (on_refreshes_) {
            const int64_t ahead = port_.now_ns() + refresh_early_ns - refresh_epoch_ns_;
            const uint64_t k = ahead > 0 ? refresh_at(ahead) : 0;
            const int64_t target = refresh_epoch_ns_ + refresh_start_ns(k) - start;
            scheduler_.run_until_time(target > 0 ? static_cast<uint64_t>(target) : 0, ns_per_s);
            if (stopping_.load()) break;
            port_.sleep_until_ns(refresh_epoch_ns_ + refresh_start_ns(k + 1) - refresh_early_ns);
            continue;
        }
        const int64_t elapsed = port_.now_ns() - start;
        // Every tick due by now, back to back if the thread was held up.
        scheduler_.run_until_time(elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0, ns_per_s);
        if (stopping_.load()) break;
        // Tick j is due at j / rate s: the first nanosecond not before it.
        const uint64_t next = scheduler_.ticks_run() + 1;
        const uint64_t due = (next * ns_per_s + static_cast<uint64_t>(rate_) - 1) / static_cast<uint64_t>(rate_);
        port_.sleep_until_ns(start + static_cast<int64_t>(due));
    }
}
