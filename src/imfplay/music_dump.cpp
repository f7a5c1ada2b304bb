#include "imfplay/music_dump.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "music/music_reader.h"
#include "music/opl.h"
#include "platform/backend.h"

namespace {

// Stands in for the chip and prints each write with the tick it happens on
// and the time it was due.
// The times are 64-bit: the step's own 32-bit schedule is moved back now and
// then (see below), and `base` holds what was taken off.
class printing_chip final : public sound_chip {
public:
    int64_t base = 0;
    int32_t now = 0;
    int32_t due = 0;
    void write(uint8_t reg, uint8_t value) override {
        std::printf("%" PRId64 " %" PRId64 " %x %x\n", base + now, base + due, static_cast<unsigned>(reg),
                    static_cast<unsigned>(value));
    }
};

// Far enough below 2^31 that one more delay (at most 0xFFFF) cannot overflow.
constexpr int32_t rebase_at = int32_t{1} << 30;

// The reader has returned -1 exactly when a read ran into the end of the
// file or failed; every earlier event was read whole.
bool data_exhausted(const music_file& file) { return std::feof(file.stream) || std::ferror(file.stream); }

}  // namespace

int music_dump_main(const std::string& path) {
    music_reader_reset();
    music_file& file = demo_music;
    if (!music_open(file, path.c_str())) {
        // The reader has said so itself for the unsupported DROs.
        if (!file.open_failure.empty())
            std::fprintf(stderr, "music-dump: cannot play %s: %s\n", printable_name(path.c_str()).c_str(),
                         file.open_failure.c_str());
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
    int status = 0;
    int write_error = 0;
    for (int32_t t = 1;; ++t) {
        if (t < next_event_tick) t = next_event_tick;
        // A file of long delays (32,769 IMF records of 0xFFFF are enough)
        // runs past what 32 bits hold; the show ends long before, the dump
        // moves its schedule back and counts on in 64 bits.
        if (t >= rebase_at) {
            const int32_t shift = next_event_tick;  // the step is never behind t
            chip.base += shift;
            t -= shift;
            next_event_tick = 0;
            if (t >= rebase_at) {
                std::fprintf(stderr, "music-dump: %s: more events fall on one tick than can be counted\n",
                             printable_name(path.c_str()).c_str());
                status = 1;
                break;
            }
        }
        chip.now = t;
        // The due time of the event about to be read is the sum of the
        // delays before it, which is where the schedule stands now.
        chip.due = next_event_tick;
        music_step(t);
        if (data_exhausted(file)) break;
        // A reader that went away (a closed pipe, a full disk) ends the dump.
        if (std::ferror(stdout)) {
            write_error = errno;
            break;
        }
    }
    if (std::fflush(stdout) != 0 && write_error == 0) write_error = errno;
    // A reader that has read all it wanted (| head) ends the dump quietly,
    // as it ends the other tools of a pipeline.
    if ((write_error != 0 || std::ferror(stdout)) && write_error != EPIPE) {
        std::fprintf(stderr, "music-dump: cannot write the dump: %s\n", std::strerror(write_error ? write_error : EIO));
        status = 1;
    }

    set_platform_backends(saved);
    music_step_reset();
    music_close(file);
    return status;
}
