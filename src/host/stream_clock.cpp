#include "host/stream_clock.h"

#include <algorithm>
#include <cstring>

stream_clock::stream_clock(opl_emulator& chip) { scheduler_.attach_chip(&chip, &stream_clock::sink, this); }

void stream_clock::sink(void* context, const int16_t* samples, size_t count) {
    auto* self = static_cast<stream_clock*>(context);
    const size_t n = std::min(count, self->out_left_);
    std::memcpy(self->out_, samples, n * sizeof(int16_t));
    self->out_ += n;
    self->out_left_ -= n;
}

void stream_clock::start(int32_t rate_hz, void (*tick)()) {
    std::lock_guard<std::mutex> lock(mutex_);
    scheduler_.start(rate_hz, tick);  // sample 0 is the next one requested
    requested_ = 0;
}

void stream_clock::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    scheduler_.stop();
}

void stream_clock::fill(int16_t* out, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    out_ = out;
    out_left_ = count;
    requested_ += count;
    scheduler_.render_until_sample(requested_);
    // The scheduler renders exactly up to the requested sample; should it
    // ever fall short, the device still gets silence rather than old data.
    if (out_left_) std::memset(out_, 0, out_left_ * sizeof(int16_t));
    out_ = nullptr;
    out_left_ = 0;
}

uint64_t stream_clock::ticks_run() {
    std::lock_guard<std::mutex> lock(mutex_);
    return scheduler_.ticks_run();
}

uint64_t stream_clock::samples_since_start() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
}
