#include <gtest/gtest.h>

#include <vector>

#include "clock/tick_clock.h"
#include "imfplay/frame_observer.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace {

// A host whose display clock stands where the test puts it.
class still_host : public host {
public:
    platform_backends backends() override { return {}; }
    void stop() override {}
    uint64_t refreshes() const override { return refresh; }
    uint64_t refresh = 0;
};

struct seen {
    const vga_state* screen;
    frame_moment moment;
};
std::vector<seen> g_seen;
void keep(const vga_state& screen, const frame_moment& moment) { g_seen.push_back({&screen, moment}); }

// The observer tells the captures when each frame was: its number, the
// host's refresh at the copy, its kind, the scene and the ticks, and hands
// over the screen as presented.
TEST(frame_observer, builds_each_frames_moment_from_the_host_and_the_show) {
    for (bool with_host : {true, false}) {
        g_seen.clear();
        still_host display;
        frame_observer_config config;
        config.display_host = with_host ? &display : nullptr;
        config.on_frame = keep;
        ASSERT_TRUE(frame_observer_open(config));
        frame_observer_start();
        timer_rate = 1000;

        static uint8_t frame[vga_frame_bytes] = {};
        static uint8_t text[text_frame_bytes] = {};
        display.refresh = 7;
        ticks.store(99);
        presenting_scene = 4;
        copy_to_vga(frame);
        display.refresh = 8;
        ticks.store(113);
        presenting_scene = 0;
        copy_to_text(text);
        frame_observer_stop();

        ASSERT_EQ(g_seen.size(), 2u);
        EXPECT_EQ(g_seen[0].screen, &vga);
        EXPECT_EQ(g_seen[0].moment.frame_number, 1u);
        EXPECT_EQ(g_seen[1].moment.frame_number, 2u);
        EXPECT_EQ(g_seen[0].moment.refresh, with_host ? 7u : refresh_unknown);
        EXPECT_EQ(g_seen[1].moment.refresh, with_host ? 8u : refresh_unknown);
        EXPECT_FALSE(g_seen[0].moment.text_copy);
        EXPECT_TRUE(g_seen[1].moment.text_copy);
        EXPECT_EQ(g_seen[0].moment.scene, 4);
        EXPECT_EQ(g_seen[1].moment.scene, 0);
        EXPECT_EQ(g_seen[0].moment.ticks, 99);
        EXPECT_EQ(g_seen[1].moment.ticks, 113);
        EXPECT_EQ(g_seen[1].moment.timer_rate, 1000);
    }
    ticks.store(0);
    timer_rate = 560;
    presenting_scene = -1;
}

}  // namespace
