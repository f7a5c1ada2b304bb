/*
 * Steps a tick handler and an attached chip along one timeline. Both run calls render up to the
 * next tick's sample, count the tick, then call the handler, so its register writes affect only
 * later samples. Without a chip, only run_until_time() runs ticks.
 */
#include "host/tick_scheduler.h"

#include <algorithm>

void tick_scheduler::attach_chip(opl_emulator* chip, sample_sink sink, void* context) {
    chip_ = chip;
    sink_ = sink;
    sink_context_ = context;
}

void tick_scheduler::start(int32_t rate, void (*tick)()) {
    rate_ = rate;
    tick_ = tick;
    done_ = 0;
    rendered_ = 0;
}

void tick_scheduler::resume(int32_t rate, void (*tick)(), uint64_t ticks_done) {
    start(rate, tick);
    done_ = ticks_done;
}

void tick_scheduler::stop() { tick_ = nullptr; }

uint64_t tick_scheduler::tick_sample(uint64_t j) const {
    if (!chip_ || rate_ <= 0) return 0;
    const uint64_t sr = chip_->sample_rate();
    // Rounds up to the first sample not before the tick: at 44100 Hz and rate 560, tick 1 falls at
    // 78.75 and gives 79.
    return (j * sr + static_cast<uint64_t>(rate_) - 1) / static_cast<uint64_t>(rate_);
}

void tick_scheduler::render_to(uint64_t sample) {
    if (!chip_ || sample <= rendered_) return;
    uint64_t left = sample - rendered_;
    scratch_.resize(4096);
    while (left) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, scratch_.size()));
        chip_->render(scratch_.data(), n);
        if (sink_) sink_(sink_context_, scratch_.data(), n);
        left -= n;
        rendered_ += n;
    }
}

void tick_scheduler::run_until_time(uint64_t num, uint64_t den) {
    // Tick j (1-based: ticks becomes j) is due at j / rate seconds.
    while (tick_) {
        const uint64_t next = done_ + 1;
        if (next * den > num * static_cast<uint64_t>(rate_)) break;
        render_to(tick_sample(next));
        done_ = next;
        tick_();
    }
}

void tick_scheduler::render_until_sample(uint64_t sample) {
    // A tick exactly at `sample` waits for the next call, as its writes matter only from that
    // sample on.
    while (tick_ && chip_ && tick_sample(done_ + 1) < sample) {
        render_to(tick_sample(done_ + 1));
        ++done_;
        tick_();
    }
    render_to(sample);
}
