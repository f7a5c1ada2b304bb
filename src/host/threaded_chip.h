#pragma once
// An emulated chip and its sample sink on a thread of their own. The show's
// side (the tick scheduler's render requests, the music's register writes)
// only records what it asks for, in order; the thread replays that record on
// the real chip with the same calls, so the samples are those of a direct
// run, byte for byte, while the frame loop goes on without waiting for the
// sound. Only finish() waits.
//
// The sink runs on the chip's thread: give it nothing that must run on the
// frame loop's thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/tick_scheduler.h"
#include "platform/backend.h"

class threaded_chip final : public opl_emulator {
public:
    threaded_chip(opl_emulator& chip, tick_scheduler::sample_sink sink, void* context);
    ~threaded_chip() override;
    threaded_chip(const threaded_chip&) = delete;
    threaded_chip& operator=(const threaded_chip&) = delete;

    void write(uint8_t reg, uint8_t value) override;
    // The samples go to the sink, on the chip's thread; `out` is not touched.
    void render(int16_t* out, size_t samples) override;
    uint32_t sample_rate() const override { return chip_.sample_rate(); }

    // Hands over what is recorded, waits until the chip has replayed all of
    // it and ends the thread. Afterwards every call goes straight to the
    // chip and the sink. Safe to call twice.
    void finish();
    // Records handed to the thread so far (for tests and measurements).
    uint64_t records() const { return records_; }

private:
    // One record: a register write (reg << 8 | value), or, with the top bit
    // set, a request for that many samples.
    static constexpr uint32_t render_flag = 0x80000000u;
    static constexpr uint32_t render_max = render_flag - 1;
    static constexpr size_t batch_records = 8192;

    void record(uint32_t r);
    void hand_over();
    void replay(const std::vector<uint32_t>& batch);
    void run();
    void render_now(size_t samples);

    opl_emulator& chip_;
    tick_scheduler::sample_sink sink_;
    void* context_;
    std::vector<int16_t> samples_;  // the thread's buffer (the caller's after finish)

    std::vector<uint32_t> pending_;  // the caller's side, not yet handed over
    uint64_t records_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<uint32_t>> batches_;  // handed over, not yet replayed
    std::vector<std::vector<uint32_t>> spare_;   // replayed, for reuse
    bool closing_ = false;
    bool threaded_ = false;
    std::thread thread_;
};
