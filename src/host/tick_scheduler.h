#pragma once
// Runs the tick handler at exact times j / rate and, when a chip is
// attached, renders the chip's samples up to each tick's sample position
// first, so every register write takes effect at its tick's sample. The
// headless clock (driven by refreshes), the timer clock and the web page
// run their ticks through this; the desktop's sound stream queues each
// tick's writes to its sample instead (stream_clock.h).

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/backend.h"

class tick_scheduler {
public:
    // Sound sink for rendered samples (the WAV writer, the audio device).
    using sample_sink = void (*)(void* context, const int16_t* samples, size_t count);

    void attach_chip(opl_emulator* chip, sample_sink sink, void* context);
    void start(int32_t rate, void (*tick)());
    // Carry on a clock that another source ran up to `ticks_done` ticks.
    void resume(int32_t rate, void (*tick)(), uint64_t ticks_done);
    void stop();
    bool running() const { return tick_ != nullptr; }

    // Run every tick due at or before `seconds_num / seconds_den` seconds
    // after start, rendering sound up to each one.
    void run_until_time(uint64_t seconds_num, uint64_t seconds_den);
    // Render sound (and run the ticks that fall inside) until `sample`
    // samples after start have been produced.
    void render_until_sample(uint64_t sample);

    uint64_t ticks_run() const { return done_; }
    uint64_t samples_rendered() const { return rendered_; }
    // Sample position of tick j (the first sample at or after its time).
    uint64_t tick_sample(uint64_t j) const;

private:
    void render_to(uint64_t sample);

    int32_t rate_ = 0;
    void (*tick_)() = nullptr;
    uint64_t done_ = 0;      // ticks run so far
    uint64_t rendered_ = 0;  // samples rendered so far
    opl_emulator* chip_ = nullptr;
    sample_sink sink_ = nullptr;
    void* sink_context_ = nullptr;
    std::vector<int16_t> scratch_;
};
