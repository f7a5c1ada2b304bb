#include "show_timeline.h"

namespace {

// One refresh is 800 x 449 pixel clocks of 25.175 MHz (70.086 Hz).
constexpr int64_t refresh_clocks = 800 * 449;
constexpr int64_t pixel_clock_hz = 25175000;

enum class hand_over {
    presented,       // the last frame is drawn and presented
    not_presented,   // the last frame returns before presenting
    one_frame_late,  // the test looks at the previous frame's time
};

struct scene_rule {
    int16_t scene;
    int shift;
    int32_t passes_above;  // the scene is over once scene_time > this
    hand_over handover;
    bool entry_presents;  // the entry actions present one frame themselves
};

// The default order of the show. Scene 5 hands over to scene 8 inside its
// window 1600 < t < 1605; with one frame per refresh no frame can skip the
// window (a frame is at most 15 ticks, the window 32), so the path via
// scene 8 is the one taken.
constexpr scene_rule show_order[] = {
    {2, 4, 1000, hand_over::presented, false}, {0, 5, 950, hand_over::presented, false},
    {1, 5, 550, hand_over::presented, false},  {3, 4, 1400, hand_over::presented, false},
    {4, 4, 900, hand_over::presented, false},  {5, 3, 1600, hand_over::not_presented, false},
    {8, 4, 700, hand_over::presented, false},  {6, 3, 3900, hand_over::one_frame_late, false},
    {7, 4, 1500, hand_over::presented, true},
};

}  // namespace

int32_t ticks_after_refreshes(int64_t refreshes, int32_t rate) {
    return static_cast<int32_t>(refreshes * refresh_clocks * rate / pixel_clock_hz);
}

show_timeline compute_show_timeline(int32_t rate) {
    show_timeline timeline;
    timeline.rate = rate;
    int64_t refresh = 0;
    int32_t start = 0;  // the first entry actions run before any refresh
    for (const scene_rule& rule : show_order) {
        const int32_t entered = start;
        if (rule.entry_presents) {
            ++refresh;
            start = ticks_after_refreshes(refresh, rate);
        }
        // The first frame whose scene time passes the test.
        while (((ticks_after_refreshes(refresh, rate) >> rule.shift) - (start >> rule.shift)) <= rule.passes_above) {
            ++refresh;
        }
        const int32_t seen_at = ticks_after_refreshes(refresh, rate);
        int64_t next_refresh = refresh;
        switch (rule.handover) {
            case hand_over::presented: next_refresh = refresh + 1; break;
            case hand_over::not_presented: next_refresh = refresh; break;
            case hand_over::one_frame_late: next_refresh = refresh + 2; break;
        }
        scene_span span;
        span.scene = rule.scene;
        span.entered = entered;
        span.start = start;
        if (&rule == &show_order[sizeof show_order / sizeof show_order[0] - 1]) {
            // The last scene ends the show in the frame that sees its time is up.
            span.end = seen_at;
            timeline.end_tick = seen_at;
        } else {
            span.end = ticks_after_refreshes(next_refresh, rate);
        }
        timeline.scenes.push_back(span);
        refresh = next_refresh;
        start = span.end;
    }
    return timeline;
}
