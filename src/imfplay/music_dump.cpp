#include "imfplay/music_dump.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "music/music_reader.h"
#include "music/opl.h"
#include "platform/backend.h"

namespace {

// Stands in for the chip and prints each write with the tick it happens on
// and the time it was due.
class printing_chip final : public sound_chip {
public:
    int32_t now = 0;
    int32_t due = 0;
    void write(uint8_t reg, uint8_t value) override {
        std::printf("%" PRId32 " %" PRId32 " %x %x\n", now, due, static_cast<unsigned>(reg),
                    static_cast<unsigned>(value));
    }
};

// The reader has returned -1 exactly when a read ran into the end of the
// file or failed; every earlier event was read whole.
bool data_exhausted(const music_file& file) { return std::feof(file.stream) || std::ferror(file.stream); }

}  // namespace

int music_dump_main(const std::string& path) {
    music_reader_reset();
    music_file& file = demo_music;
    if (!music_open(file, path.c_str())) {
        if (!file.stream) {
            std::fprintf(stderr, "music-dump: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        }
        // Otherwise the reader has said what it could not play, if anything.
        music_close(file);
        std::fflush(stdout);
        return 1;
    }
    std::printf("%s\n", music_format_line(file.music_format));

    // The real music step plays the file on a clock that starts the way the
    // tick clock does. Ticks on which no event is due change nothing, so the
    // clock jumps straight to the next due tick.
    printing_chip chip;
    const platform_backends saved = platform();
    platform_backends with_chip = saved;
    with_chip.chip = &chip;
    set_platform_backends(with_chip);
    music_step_reset();
    for (int32_t t = 1;; ++t) {
        if (t < next_event_tick) t = next_event_tick;
        chip.now = t;
        // The due time of the event about to be read is the sum of the
        // delays before it, which is where the schedule stands now.
        chip.due = next_event_tick;
        music_step(t);
        if (data_exhausted(file)) break;
    }

    set_platform_backends(saved);
    music_step_reset();
    music_close(file);
    std::fflush(stdout);
    return 0;
}
