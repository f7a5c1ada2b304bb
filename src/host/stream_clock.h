#pragma once
// The tick clock driven by the sound stream: every buffer the audio device
// asks for is rendered by the tick scheduler, which runs the tick handler at
// the exact sample position of each tick (sample_rate / timer_rate samples
// apart, the fraction carried). Time is counted in samples requested, so
// an underrun delays the ticks but loses none, and nothing drifts against
// the music.

#include <cstdint>
#include <mutex>

#include "host/fallback_clock.h"
#include "host/tick_scheduler.h"
#include "platform/backend.h"

class stream_clock final : public counted_clock {
public:
    // `chip` renders every sample (silence before start and after stop too)
    // and must be safe to write from another thread meanwhile.
    explicit stream_clock(opl_emulator& chip);

    // From the main thread. The first tick comes with the first buffer
    // requested after start; after stop() returns no tick runs any more.
    void start(int32_t rate_hz, void (*tick)()) override;
    void stop() override;

    // From the audio thread: `count` samples for the device.
    void fill(int16_t* out, size_t count);

    uint64_t ticks_run() override;
    uint64_t samples_since_start();

private:
    static void sink(void* context, const int16_t* samples, size_t count);

    std::mutex mutex_;
    tick_scheduler scheduler_;
    uint64_t requested_ = 0;  // samples asked for since start (or since creation)
    int16_t* out_ = nullptr;
    size_t out_left_ = 0;
};
