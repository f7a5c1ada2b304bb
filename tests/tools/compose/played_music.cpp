/*
 * Runs the music player against a chip that only records, then turns such a record into sound.
 * play_music_file installs the recorder as the platform's chip, steps the player once per tick and
 * returns what was written; render_writes replays that list into an emulator. The player works on
 * shared globals, so they are reset before the file is opened.
 */
#include "played_music.h"

#include <memory>

#include "music/music_reader.h"
#include "music/opl.h"
#include "music/opl_emulator.h"
#include "platform/backend.h"

namespace {

class catching_chip : public sound_chip {
public:
    explicit catching_chip(std::vector<played_write>& out) : out_(out) {}
    void write(uint8_t reg, uint8_t value) override { out_.push_back({now, reg, value}); }
    int32_t now = 0;  // the tick the step runs at

private:
    std::vector<played_write>& out_;
};

}  // namespace

std::vector<played_write> play_music_file(const std::string& path, int32_t tick_count) {
    std::vector<played_write> writes;
    catching_chip chip(writes);
    platform_backends backends;
    backends.chip = &chip;
    set_platform_backends(backends);

    music_reader_reset();
    music_step_reset();
    demo_music = music_file{};
    if (!music_open(demo_music, path.c_str())) {
        music_close(demo_music);
        set_platform_backends(platform_backends{});
        return {};
    }
    next_event_tick = 0;
    for (int32_t t = 1; t <= tick_count; ++t) {
        chip.now = t;
        music_step(t);
    }
    music_close(demo_music);
    // The chip is a local, so the backends must stop pointing at it before this function returns.
    set_platform_backends(platform_backends{});
    music_step_reset();
    return writes;
}

std::vector<int16_t> render_writes(const std::vector<played_write>& writes, int32_t rate, double seconds,
                                   const std::string& core) {
    std::unique_ptr<opl_emulator> chip = make_opl_emulator(core.empty() ? default_opl_core() : core, opl_native_rate);
    if (!chip) return {};
    const uint64_t total = static_cast<uint64_t>(seconds * opl_native_rate);
    std::vector<int16_t> samples(total);
    uint64_t done = 0;
    for (const played_write& w : writes) {
        // Rounds up to a whole sample: tick 1 at 560 Hz falls at 88.78, so the write waits for
        // sample 89. Writes sharing a tick get the same position, and nothing is rendered between
        // them.
        uint64_t at = (static_cast<uint64_t>(w.tick) * opl_native_rate + static_cast<uint64_t>(rate) - 1) /
                      static_cast<uint64_t>(rate);
        if (at > total) at = total;
        if (at > done) {
            chip->render(samples.data() + done, at - done);
            done = at;
        }
        chip->write(w.reg, w.value);
    }
    if (total > done) chip->render(samples.data() + done, total - done);
    return samples;
}
