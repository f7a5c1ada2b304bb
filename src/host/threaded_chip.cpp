/*
 * Moves a chip's register writes and rendering onto a worker thread while keeping their order. The
 * caller packs each call into 32-bit records, and full batches pass through a mutex-guarded queue
 * to the worker, which replays them and gives the samples to the sink. If no thread could be
 * started, calls act at once on the caller's thread. A part-filled batch stays in pending_ until
 * finish() hands it over.
 */
#include "host/threaded_chip.h"

#include <system_error>
#include <utility>

threaded_chip::threaded_chip(opl_emulator& chip, tick_scheduler::sample_sink sink, void* context)
    : chip_(chip), sink_(sink), context_(context) {
    pending_.reserve(batch_records);
    try {
        thread_ = std::thread(&threaded_chip::run, this);
        threaded_ = true;
    } catch (const std::system_error&) {
        // No thread to be had: the chip renders on the caller's thread, as
        // without this wrapper.
        threaded_ = false;
    }
}

threaded_chip::~threaded_chip() { finish(); }

void threaded_chip::write(uint8_t reg, uint8_t value) {
    if (!threaded_) {
        chip_.write(reg, value);
        return;
    }
    record(static_cast<uint32_t>(reg) << 8 | value);
}

void threaded_chip::render(int16_t*, size_t samples) {
    if (!threaded_) {
        render_now(samples);
        return;
    }
    // One record holds at most render_max samples, so a longer request is split: render_max + 5
    // becomes two records, the second for 5.
    while (samples) {
        const size_t n = samples < render_max ? samples : render_max;
        record(render_flag | static_cast<uint32_t>(n));
        samples -= n;
    }
}

void threaded_chip::record(uint32_t r) {
    pending_.push_back(r);
    ++records_;
    if (pending_.size() >= batch_records) hand_over();
}

void threaded_chip::hand_over() {
    if (pending_.empty()) return;
    std::vector<uint32_t> next;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batches_.push_back(std::move(pending_));
        // Emptied vectors come back from the worker with their capacity, which spares an
        // allocation per batch.
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    wake_.notify_one();
    next.clear();
    next.reserve(batch_records);
    pending_ = std::move(next);
}

void threaded_chip::render_now(size_t samples) {
    if (samples_.size() < samples) samples_.resize(samples);
    chip_.render(samples_.data(), samples);
    if (sink_) sink_(context_, samples_.data(), samples);
}

void threaded_chip::replay(const std::vector<uint32_t>& batch) {
    for (const uint32_t r : batch) {
        if (r & render_flag) render_now(r & render_max);
        else chip_.write(static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r));
    }
}

void threaded_chip::run() {
    for (;;) {
        std::vector<uint32_t> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !batches_.empty(); });
            if (batches_.empty()) return;  // closing, and everything replayed
            batch = std::move(batches_.front());
            batches_.pop_front();
        }
        // Replayed with the mutex released, so the caller can queue more while the chip renders.
        replay(batch);
        batch.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.size() < 4) spare_.push_back(std::move(batch));
    }
}

void threaded_chip::finish() {
    if (!threaded_) return;
    // The last batch must be queued before closing_ is set, as the worker leaves once it sees
    // closing_ with an empty queue.
    hand_over();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
    threaded_ = false;
    spare_.clear();
}
