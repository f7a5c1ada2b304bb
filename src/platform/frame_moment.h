#pragma once
// When and what one presented frame was: built by the frame observer for
// everything that follows the show frame by frame (the captures).

#include <cstdint>

constexpr uint64_t refresh_unknown = UINT64_MAX;

struct frame_moment {
    uint32_t frame_number = 0;  // as in the frame log, from 1
    // The host's refresh count at the copy (host::refreshes());
    // refresh_unknown: every frame is taken as one refresh.
    uint64_t refresh = refresh_unknown;
    bool text_copy = false;  // presented_frame::text_mode
    int16_t scene = 0;       // the scene whose frame it is
    int32_t ticks = 0;
    int32_t timer_rate = 0;
};
