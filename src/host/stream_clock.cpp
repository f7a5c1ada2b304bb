#include "host/stream_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "host/refresh_clock.h"

namespace {

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The estimate's loop: a phase error is worked off over about half a
// second, a rate error of the device is learnt over a few seconds; both are
// far longer than any buffer, so the line does not follow the requests'
// steps, and the loop is overdamped, so it never overshoots.
constexpr double proportional_ns = 0.5e9;
constexpr double integral_ns = 4e9;
// A device whose clock is off by more than this is not a sound card's
// crystal but a stall or a restart: the line is laid anew.
constexpr double max_rate_trim = 0.005;
constexpr int64_t relock_gap_ns = 500000000;
// Writes kept for a fresh chip while the clock is stopped (the start-up
// silence writes every register once).
constexpr size_t max_stopped_writes = 8192;

}  // namespace

stream_clock::stream_clock(chip_maker make_chip, uint32_t sample_rate)
    : make_chip_(std::move(make_chip)), rate_(sample_rate) {
    set_buffer(512);
}

void stream_clock::set_buffer(size_t samples) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    buffer_ = samples ? samples : 1;
    set_lead();
}

void stream_clock::set_refresh_epoch(int64_t epoch_ns) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    on_refreshes_ = true;
    refresh_epoch_ns_ = epoch_ns;
    set_lead();
}

void stream_clock::set_lead() {
    // One buffer, since a request renders that far at once, a margin for the
    // estimate's error about the requests' moments, and on refreshes the
    // refresh the count waits for.
    const size_t margin = buffer_ / 8 + rate_ / 400;
    const size_t refresh =
        on_refreshes_ ? static_cast<size_t>(uint64_t{rate_} * refresh_clocks / pixel_clock_hz + 1) : 0;
    lead_ = buffer_ + margin + refresh;
}

uint64_t stream_clock::tick_position(uint64_t j) const {
    const uint64_t r = static_cast<uint64_t>(tick_rate_);
    return (j * rate_ + r - 1) / r;
}

double stream_clock::estimate(int64_t now_ns) const { return base_ + static_cast<double>(now_ns - base_ns_) * slope_; }

double stream_clock::estimate_at(int64_t now_ns) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return locked_ ? estimate(now_ns) : static_cast<double>(requested_);
}

void stream_clock::relock(int64_t now_ns, double asked) {
    locked_ = true;
    base_ns_ = now_ns;
    base_ = asked;
    slope_ = rate_ / 1e9 * (1 + trim_);
    last_request_ns_ = now_ns;
    // A device's first requests come in a burst to fill its queue.
    settled_ns_ = now_ns + 1000000000;
}

void stream_clock::observe_request(int64_t now_ns, uint64_t before) {
    const double nominal = rate_ / 1e9;
    const double asked = static_cast<double>(before);
    const double ahead = locked_ ? asked - estimate(now_ns) : 0;
    // While the device fills its queue it asks ahead of its pace: the line
    // then follows the furthest request, and slews only once it has settled.
    const bool filling = now_ns < settled_ns_ && ahead > static_cast<double>(buffer_) / 2;
    if (!locked_ || filling || now_ns - last_request_ns_ > relock_gap_ns ||
        std::fabs(ahead) > 4.0 * static_cast<double>(lead_)) {
        const int64_t settled = settled_ns_;
        relock(now_ns, asked);
        if (filling) settled_ns_ = settled;
        return;
    }
    const double predicted = estimate(now_ns);
    const double error = asked - predicted;
    const double gap = static_cast<double>(now_ns - last_request_ns_);
    last_request_ns_ = now_ns;
    if (now_ns >= settled_ns_) {
        trim_ += error * gap / (proportional_ns * integral_ns) / nominal;
        trim_ = std::clamp(trim_, -max_rate_trim, max_rate_trim);
    }
    // The line stays continuous: only its slope changes.
    base_ = predicted;
    base_ns_ = now_ns;
    slope_ = std::clamp(nominal * (1 + trim_) + error / proportional_ns, nominal * 0.8, nominal * 1.2);
}

void stream_clock::write(uint8_t reg, uint8_t value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (detached_) return;
    if (in_tick_) {
        queue_.push_back({current_tag_, reg, value});
        return;
    }
    if (!tick_ && stopped_writes_.size() < 2 * max_stopped_writes) {
        stopped_writes_.push_back(reg);
        stopped_writes_.push_back(value);
    }
    // Outside a tick (the shutdown silence) a write plays after the last
    // tick, which may lie a lead beyond what has been rendered.
    if (chip_) {
        uint64_t at = std::max(shown_, done_ ? current_tag_ : 0);
        if (!queue_.empty()) at = std::max(at, queue_.back().at);
        queue_.push_back({at, reg, value});
    }
}

void stream_clock::start(int32_t rate_hz, void (*tick)()) { start(rate_hz, tick, steady_now_ns()); }

void stream_clock::start(int32_t rate_hz, void (*tick)(), int64_t now) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (rate_hz <= 0 || !tick) return;
    tick_rate_ = rate_hz;
    done_ = 0;
    late_ = 0;
    queue_.clear();
    chip_.reset();  // some cores exist once per process
    chip_ = make_chip_();
    if (chip_)
        for (size_t i = 0; i + 1 < stopped_writes_.size(); i += 2)
            chip_->write(stopped_writes_[i], stopped_writes_[i + 1]);
    stopped_writes_.clear();
    // No request yet: lay the line from here at the nominal rate.
    if (!locked_) relock(now, static_cast<double>(requested_));
    // Show sample 0 lies a lead beyond the estimate, so the first tick comes
    // when the estimate has moved on by one tick, not in a burst.
    const double at = std::ceil(estimate(now)) + static_cast<double>(lead_);
    origin_ = std::max(requested_, at > 0 ? static_cast<uint64_t>(at) : 0);
    shown_ = 0;
    paused_total_ = 0;
    started_once_ = true;
    tick_ = tick;
}

void stream_clock::stop() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    tick_ = nullptr;
}

void stream_clock::detach() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    tick_ = nullptr;
    detached_ = true;
    queue_.clear();
}

void stream_clock::run_ticks_before(uint64_t show_sample) {
    while (tick_ && tick_position(done_ + 1) < show_sample) {
        ++late_;
        ++done_;
        current_tag_ = tick_position(done_);
        in_tick_ = true;
        tick_();
        in_tick_ = false;
    }
}

void stream_clock::catch_up() { catch_up(steady_now_ns()); }

void stream_clock::catch_up(int64_t now_ns) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!tick_ || paused_ || !locked_) return;
    if (on_refreshes_ && now_ns >= refresh_epoch_ns_)
        now_ns = refresh_epoch_ns_ + refresh_start_ns(refresh_at(now_ns - refresh_epoch_ns_));
    const double ahead = estimate(now_ns) + static_cast<double>(lead_) - static_cast<double>(origin_ + paused_total_);
    // A device that stops asking stops the clock too (a lead beyond what it
    // has asked for), so the queue cannot grow without end.
    const double limit = static_cast<double>(requested_) + 2.0 * static_cast<double>(lead_) -
                         static_cast<double>(origin_ + paused_total_);
    const double reach = std::min(ahead, limit);
    if (reach < 0) return;
    const uint64_t until = static_cast<uint64_t>(reach);
    while (tick_ && tick_position(done_ + 1) <= until) {
        ++done_;
        current_tag_ = tick_position(done_);
        in_tick_ = true;
        tick_();
        in_tick_ = false;
    }
}

void stream_clock::render_show(int16_t* out, size_t count) {
    uint64_t pos = shown_;
    const uint64_t end = shown_ + count;
    while (pos < end) {
        while (!queue_.empty() && queue_.front().at <= pos) {
            if (chip_) chip_->write(queue_.front().reg, queue_.front().value);
            queue_.pop_front();
        }
        const uint64_t next = queue_.empty() ? end : std::min(end, queue_.front().at);
        int16_t* dst = out + (pos - shown_);
        const size_t n = static_cast<size_t>(next - pos);
        if (chip_) chip_->render(dst, n);
        else std::memset(dst, 0, n * sizeof(int16_t));
        pos = next;
    }
    shown_ = end;
    if (volume_ != 256)
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(out[i] * volume_ / 256);
}

void stream_clock::fill(int16_t* out, size_t count) { fill(out, count, steady_now_ns()); }

void stream_clock::fill(int16_t* out, size_t count, int64_t now_ns) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    observe_request(now_ns, requested_);
    // The ticks the estimate has reached come first, by the same rule as at
    // a retrace; only what is still missing after that is late.
    catch_up(now_ns);
    size_t i = 0;
    while (i < count) {
        const uint64_t device = requested_ + i;
        const size_t left = count - i;
        if (!started_once_ || device < origin_) {
            // The lead-in: silence, and the chip not yet made or not yet due.
            const size_t n = started_once_ ? static_cast<size_t>(std::min<uint64_t>(left, origin_ - device)) : left;
            std::memset(out + i, 0, n * sizeof(int16_t));
            i += n;
        } else if (paused_ || detached_) {
            std::memset(out + i, 0, left * sizeof(int16_t));
            if (paused_) paused_total_ += left;
            i = count;
        } else {
            run_ticks_before(shown_ + left);
            render_show(out + i, left);
            i = count;
        }
    }
    requested_ += count;
}

void stream_clock::set_paused(bool paused) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    paused_ = paused;
}

void stream_clock::set_volume(int volume) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    volume_ = std::clamp(volume, 0, 256);
}

uint64_t stream_clock::ticks_run() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return done_;
}

uint64_t stream_clock::show_origin() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return origin_;
}

uint64_t stream_clock::late_ticks() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return late_;
}
