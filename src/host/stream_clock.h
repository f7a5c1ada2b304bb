#pragma once
// The tick clock of a sound device, and the chip the show writes to.
//
// The device asks for sound a buffer at a time, so the count of samples it
// has asked for moves in steps of a buffer. The clock follows a smooth
// estimate of that count instead (a phase-locked line through the moments
// of the device's requests, so it keeps the device's own rate and never
// drifts from it) and runs each tick when that estimate, plus a fixed lead
// of a little more than one buffer, reaches the tick's sample position. The
// picture therefore sees the ticks advance as evenly as the music's rate,
// whatever the buffer size.
//
// A tick's register writes are not played at once: each is queued with its
// tick's sample position and reaches the chip when the rendering gets
// there, so the sound is the same sample for sample as a run that renders
// up to each tick and then runs it (the headless clock). Should the estimate
// fall behind the device, a request runs the ticks it needs itself: the
// sound stays exact and the picture sees a step.
//
// The chip is made afresh when the show's clock starts, with the writes made
// while the clock was stopped (the start-up silence) replayed on it, so the
// show's sound never depends on how long the device ran before. Before that,
// the device gets silence. Samples are counted from the device's opening.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "host/fallback_clock.h"
#include "platform/backend.h"

class stream_clock final : public counted_clock {
public:
    using chip_maker = std::function<std::unique_ptr<opl_emulator>()>;
    // `make_chip` builds a fresh emulator rendering at `sample_rate`; it is
    // called with the previous one already gone.
    stream_clock(chip_maker make_chip, uint32_t sample_rate);

    // What the show writes to (any thread).
    sound_chip& chip() { return front_; }
    uint32_t sample_rate() const { return rate_; }

    // The device's buffer as granted; sets the lead. Before start().
    void set_buffer(size_t samples);
    // The display's refreshes begin at epoch_ns + refresh_start_ns(k) (see
    // refresh_clock.h). The ticks then move only at refresh starts, so
    // everything a frame reads between two retraces sees one count, as on
    // the headless clock; the lead grows by one refresh to make up for it.
    void set_refresh_epoch(int64_t epoch_ns);
    size_t lead_samples() const { return lead_; }

    // From the show's thread. The first tick falls a lead after the estimate
    // stands at start(); after stop() returns no tick runs any more.
    void start(int32_t rate_hz, void (*tick)()) override;
    void start(int32_t rate_hz, void (*tick)(), int64_t now_ns);
    void stop() override;
    // Runs the ticks the estimate has reached by now; called by the display
    // at every retrace so the picture reads a current count.
    void catch_up();
    void catch_up(int64_t now_ns);

    // From the audio thread: `count` samples for the device.
    void fill(int16_t* out, size_t count);
    void fill(int16_t* out, size_t count, int64_t now_ns);

    // Paused: the device gets silence, the chip keeps its state and no tick
    // runs; the show carries on from the same sample when it resumes.
    void set_paused(bool paused) override;
    // 0..256 (256 leaves the samples as they are).
    void set_volume(int volume);
    // The device has gone: writes go nowhere from now on.
    void detach();

    uint64_t ticks_run() override;
    // Where the show's first sample lies in the device's stream, once started.
    uint64_t show_origin();
    // Ticks a device request had to run itself (the estimate was behind).
    uint64_t late_ticks();
    // The estimate of the samples requested by `now_ns` (tests, measurements).
    double estimate_at(int64_t now_ns);

private:
    struct queued_write {
        uint64_t at;  // show sample
        uint8_t reg, value;
    };
    class front : public sound_chip {
    public:
        explicit front(stream_clock& clock) : clock_(clock) {}
        void write(uint8_t reg, uint8_t value) override { clock_.write(reg, value); }

    private:
        stream_clock& clock_;
    };

    void write(uint8_t reg, uint8_t value);
    void observe_request(int64_t now_ns, uint64_t before);
    void relock(int64_t now_ns, double asked);
    void set_lead();
    double estimate(int64_t now_ns) const;
    uint64_t tick_position(uint64_t j) const;  // show sample of tick j
    void run_ticks_before(uint64_t show_sample);
    void render_show(int16_t* out, size_t count);

    chip_maker make_chip_;
    uint32_t rate_;
    front front_{*this};
    // One lock for the clock, the queue and the chip; the tick handler's
    // writes come back into it on the same thread.
    std::recursive_mutex mutex_;

    std::unique_ptr<opl_emulator> chip_;
    std::vector<uint8_t> stopped_writes_;  // reg, value pairs for the next fresh chip
    std::deque<queued_write> queue_;
    std::vector<int16_t> scratch_;

    size_t buffer_ = 512;
    size_t lead_ = 0;
    bool on_refreshes_ = false;
    int64_t refresh_epoch_ns_ = 0;
    int32_t tick_rate_ = 0;
    void (*tick_)() = nullptr;
    bool in_tick_ = false;
    uint64_t current_tag_ = 0;  // show sample the writes of the running tick go to
    uint64_t done_ = 0;         // ticks run
    uint64_t late_ = 0;

    uint64_t requested_ = 0;  // device samples asked for so far
    uint64_t origin_ = 0;     // device sample of show sample 0
    bool started_once_ = false;
    uint64_t shown_ = 0;         // show samples rendered
    uint64_t paused_total_ = 0;  // device samples of silence while paused, after origin
    bool paused_ = false;
    bool detached_ = false;
    int volume_ = 256;

    // The estimate: requested(t) = base_ + (t - base_ns_) * slope_ (per ns).
    bool locked_ = false;
    int64_t base_ns_ = 0;
    double base_ = 0;
    double slope_ = 0;
    double trim_ = 0;  // integral term: the device's rate against the nominal one
    int64_t last_request_ns_ = 0;
    int64_t settled_ns_ = 0;  // the rate is learnt only after this
};
