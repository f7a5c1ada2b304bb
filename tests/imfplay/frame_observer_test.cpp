#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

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

// The log's hash is XXH3-64 of the frame's bytes and then the colour table
// as one run of bytes: a frame whose colours differ, or whose bytes are
// hashed short or in the other order, hashes differently. The card's own
// graphics memory and colour table lie side by side and are hashed in one
// pass; its graphics with colours from elsewhere, or bytes apart from the
// card, by the streaming form.
enum class frame_place { apart, card, card_graphics_other_colours };
struct hash_case {
    const char* name;
    bool text_mode;
    size_t size;
    frame_place place;
};
void PrintTo(const hash_case& c, std::ostream* os) { *os << c.name; }

class frame_hash_of : public testing::TestWithParam<hash_case> {};

TEST_P(frame_hash_of, is_xxh3_of_the_bytes_then_the_colours) {
    const hash_case& c = GetParam();
    std::vector<uint8_t> apart_bytes(c.size), apart_dac(768);
    uint8_t* bytes = c.place == frame_place::apart ? apart_bytes.data() : vga.graphics;
    uint8_t* dac = c.place == frame_place::card ? vga.dac : apart_dac.data();
    for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    for (size_t i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 5) & 63);
    if (c.place == frame_place::card_graphics_other_colours) std::memset(vga.dac, 0x2A, sizeof vga.dac);
    const auto whole = [&] {
        std::vector<uint8_t> run(bytes, bytes + c.size);
        run.insert(run.end(), dac, dac + 768);
        return run;
    };
    const presented_frame frame{c.text_mode, bytes, c.size, dac, &vga, false};
    const std::vector<uint8_t> before = whole();
    EXPECT_EQ(frame_hash(frame), XXH3_64bits(before.data(), before.size()));
    dac[767] ^= 1;
    EXPECT_NE(frame_hash(frame), XXH3_64bits(before.data(), before.size()));
    const std::vector<uint8_t> after = whole();
    EXPECT_EQ(frame_hash(frame), XXH3_64bits(after.data(), after.size()));
    vga_reset();
}

INSTANTIATE_TEST_SUITE_P(frames, frame_hash_of,
                         testing::Values(hash_case{"graphics", false, vga_frame_bytes, frame_place::apart},
                                         hash_case{"text", true, text_frame_bytes, frame_place::apart},
                                         hash_case{"card_graphics", false, vga_frame_bytes, frame_place::card},
                                         hash_case{"card_graphics_other_colours", false, vga_frame_bytes,
                                                   frame_place::card_graphics_other_colours}),
                         [](const testing::TestParamInfo<hash_case>& info) { return std::string(info.param.name); });

// A log line is what the C library's format makes of the same values, at
// the ends of every field's range.
struct log_line_case {
    const char* name;
    uint32_t frame;
    int32_t ticks;
    int16_t scene;
    bool text_mode;
    uint64_t hash;
};

class frame_log_line_of : public testing::TestWithParam<log_line_case> {};

TEST_P(frame_log_line_of, is_the_formatted_line) {
    const log_line_case& c = GetParam();
    char expected[128];
    const int n = std::snprintf(expected, sizeof expected, "%u %d %d %s %016llx\n", c.frame, c.ticks, c.scene,
                                c.text_mode ? "text" : "13h", static_cast<unsigned long long>(c.hash));
    char line[frame_log_line_max];
    EXPECT_EQ(std::string(line, frame_log_line(line, c.frame, c.ticks, c.scene, c.text_mode, c.hash)),
              std::string(expected, static_cast<size_t>(n)));
}

INSTANTIATE_TEST_SUITE_P(
    values, frame_log_line_of,
    testing::Values(log_line_case{"first_frame_before_the_show", 1, 0, -1, true, 0x00000000000000a1u},
                    log_line_case{"a_graphics_frame", 22549, 180208, 8, false, 0x9e3779b185ebca87u},
                    log_line_case{"zero_everything", 0, 0, 0, false, 0},
                    log_line_case{"largest_values", UINT32_MAX, INT32_MAX, INT16_MAX, true, UINT64_MAX},
                    log_line_case{"smallest_values", 10, INT32_MIN, INT16_MIN, false, 1}),
    [](const testing::TestParamInfo<log_line_case>& info) { return std::string(info.param.name); });

// A repeated frame is logged with the hash of the frame it repeats, and a
// frame presented while the observer was away is hashed again when it repeats.
TEST(frame_observer, logs_a_repeated_frame_with_the_hash_of_what_it_repeats) {
    const std::string path = testing::TempDir() + "goodenough_repeats_" + std::to_string(getpid()) + ".log";
    frame_observer_config config;
    config.frame_log_path = path;
    ASSERT_TRUE(frame_observer_open(config));
    set_video_mode(0x13);
    static uint8_t a[vga_frame_bytes], b[vga_frame_bytes];
    std::memset(a, 3, sizeof a);
    std::memset(b, 4, sizeof b);
    auto hash_of = [](const uint8_t* bytes) {
        return frame_hash({false, bytes, vga_frame_bytes, vga.dac, &vga, false});
    };
    std::vector<uint64_t> expected;
    frame_observer_start();
    copy_to_vga(a);
    copy_to_vga(a);
    expected.assign(2, hash_of(a));
    set_dac_entry(3, 8, 8, 8);
    copy_to_vga(a);
    expected.push_back(hash_of(a));
    frame_observer_stop();
    copy_to_vga(b);
    frame_observer_start();
    copy_to_vga(b);
    expected.push_back(hash_of(b));
    frame_observer_stop();
    std::string error;
    ASSERT_TRUE(frame_observer_finish(error)) << error;

    std::ifstream in(path);
    std::vector<uint64_t> logged;
    for (std::string line; std::getline(in, line);)
        logged.push_back(std::stoull(line.substr(line.rfind(' ') + 1), nullptr, 16));
    EXPECT_EQ(logged, expected);
    std::remove(path.c_str());
}

}  // namespace
