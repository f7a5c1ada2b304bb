#pragma once
// The browser back ends. Both run the show on the headless host's virtual
// clock, refresh by refresh, so a page plays exactly the frames (and the
// samples) of a --headless run:
// - the live page gates every step of that clock on the sound being played:
//   a refresh is taken when the audio context's position reaches its sample
//   position less a fixed lead, so each tick's register writes land at their
//   exact sample in the stream and the picture advances the same number of
//   ticks every refresh; without running sound the performance clock gates
//   it instead (the timer clock);
// - the headless page runs the clock as fast as it can and only yields to
//   the browser now and then so the page stays alive.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/headless.h"
#include "host/letterbox.h"
#include "platform/backend.h"
#include "platform/host.h"
#include "platform/vga.h"

// Samples the sound is rendered ahead of the position being played: about
// 51 ms at the chip's rate, several refreshes of slack for the page's own
// stalls.
constexpr uint32_t web_audio_lead_samples = 2560;

class web_live_host final : public host, public display_backend, public keyboard_backend, public tick_source {
public:
    // `chip` may be null (no sound); it stays untouched until the show starts,
    // so the show's sound begins from the chip's power-on state every time.
    explicit web_live_host(std::unique_ptr<opl_emulator> chip);
    ~web_live_host() override;

    platform_backends backends() override;
    uint64_t refreshes() const override { return inner_.refreshes(); }

    void wait_retrace() override;
    void screen_changed(const vga_state&) override;
    void text_frame_presented() override { wait_retrace(); }
    void idle_iteration() override;
    void pump() override {}
    void wait_key() override;
    void start(int32_t rate_hz, void (*tick)()) override;
    // The clock's stop and the host's are one: the sound queued so far
    // still plays, nothing more is rendered.
    void stop() override;
    void redraw();
    // Shows what the console printed last (the farewell) if the one-a-refresh
    // limit held it back.
    void flush();

private:
    static void sound_sink(void* context, const int16_t* samples, size_t count);
    // Sleeps until the show's sample `sample` is due less the lead.
    void gate(uint64_t sample);
    // `force`: draw it even when it repeats the picture the page has.
    void present(uint64_t refresh, bool force = false);
    bool present_due(uint64_t refresh) const;

    headless_host inner_;
    std::unique_ptr<opl_emulator> chip_;
    bool running_ = false;
    int32_t rate_ = 0;
    bool dirty_ = true;
    bool cursor_wanted_ = false;
    uint64_t presented_phase_ = ~0ull;
    std::vector<uint32_t> frame_;
    // What the page was last given, as scanned out, and where it went: a
    // picture that repeats it (half the show's frames) is only timed.
    std::vector<uint32_t> sent_;
    int sent_w_ = 0, sent_h_ = 0;
    screen_rect sent_rect_{};
};

// The page's state for whoever watches it (<body data-state>, with the time
// each one began): started, prompt, playing, then ended.
extern "C" void web_page_state(const char* name);

// The headless page: headless_host's frames, with a turn for the browser
// about every 100 ms of work.
class web_yielding_display : public display_backend {
public:
    explicit web_yielding_display(display_backend& inner) : inner_(inner) {}
    void wait_retrace() override;
    void screen_changed(const vga_state& vga) override { inner_.screen_changed(vga); }
    void text_frame_presented() override;
    void idle_iteration() override;

private:
    void maybe_yield();
    display_backend& inner_;
    double last_yield_ms_ = 0;
    int calls_unchecked_ = 0;
};
