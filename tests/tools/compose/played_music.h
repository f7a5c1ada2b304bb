#pragma once
// A music file played the way the show plays it: the show's own reader and
// music step, one step per tick, with the writes caught on their way to the
// chip, or sent to an emulated chip and rendered.

#include <cstdint>
#include <string>
#include <vector>

struct played_write {
    int32_t tick = 0;
    uint8_t reg = 0;
    uint8_t value = 0;
};

// Every write the player makes in the first `ticks` ticks of `path`.
// Empty when the file does not open.
std::vector<played_write> play_music_file(const std::string& path, int32_t ticks);

// The chip's mono output at 49716 Hz for `writes` on a `rate` Hz tick clock,
// up to `seconds` (each write lands on the first sample at or after its tick).
// `core` is one of the show's emulator cores (opl_core_names()); empty for its default.
std::vector<int16_t> render_writes(const std::vector<played_write>& writes, int32_t rate, double seconds,
                                   const std::string& core = "");
