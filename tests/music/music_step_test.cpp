// The music step as the tick handler runs it: the real reader and the real
// step, a chip that records what reaches it.

#include <gtest/gtest.h>

#include "music/music_reader.h"
#include "music/opl.h"
#include "music_fixture.h"
#include "platform/backend.h"

namespace {

struct chip_write {
    int32_t tick;
    uint16_t reg;
    uint8_t value;
    bool operator==(const chip_write&) const = default;
};

std::ostream& operator<<(std::ostream& os, const chip_write& w) {
    return os << "{" << w.tick << ", 0x" << std::hex << w.reg << ", 0x" << unsigned{w.value} << std::dec << "}";
}

class recording_chip final : public sound_chip {
public:
    std::vector<chip_write> writes;
    int32_t now = 0;  // the tick the step runs at
    void write(uint8_t reg, uint8_t value) override { writes.push_back({now, reg, value}); }
};

class music_step_pacing : public testing::Test {
protected:
    void SetUp() override {
        platform_backends b;
        b.chip = &chip_;
        set_platform_backends(b);
        music_reader_reset();
        music_step_reset();
    }
    void TearDown() override {
        music_close(demo_music);
        set_platform_backends(platform_backends{});
        music_step_reset();
    }
    void play(const bytes& content) {
        file_ = std::make_unique<temp_music_file>(content);
        ASSERT_EQ(music_open(demo_music, file_->c_str()), 1);
    }
    // Interrupts with ticks = first .. last, one music step each.
    void run_ticks(int32_t first, int32_t last) {
        for (int32_t t = first; t <= last; ++t) {
            chip_.now = t;
            music_step(t);
        }
    }
    recording_chip chip_;
    std::unique_ptr<temp_music_file> file_;
};

bytes imf0(std::initializer_list<std::array<int, 3>> records) {
    bytes out = {0, 0, 0, 0};  // record 0: register 0, value 0, no delay
    for (const auto& r : records) {
        out.insert(out.end(), {static_cast<uint8_t>(r[0]), static_cast<uint8_t>(r[1]),
                               static_cast<uint8_t>(r[2] & 0xFF), static_cast<uint8_t>(r[2] >> 8)});
    }
    return out;
}

TEST_F(music_step_pacing, imf_register_0_record_is_written_on_the_first_interrupt) {
    play(imf0({{0x20, 0x01, 3}, {0x40, 0x10, 0}}));
    run_ticks(1, 10);
    EXPECT_EQ(chip_.writes, (std::vector<chip_write>{{1, 0x00, 0x00}, {2, 0x20, 0x01}, {3, 0x40, 0x10}}));
}

TEST_F(music_step_pacing, zero_delay_burst_takes_one_interrupt_each_then_returns_to_the_due_time) {
    bytes file;
    for (int i = 0; i < 10; ++i) file.insert(file.end(), {static_cast<uint8_t>(0xA0 + i), 0x11, 0, 0});
    file.insert(file.end(), {0xB0, 0x22, 20, 0});
    file.insert(file.end(), {0xB1, 0x33, 0, 0});
    play(cat({{0x08, 0x00}, file}));  // IMF type 1: the length word is skipped
    const int32_t t = 100;
    next_event_tick = t;
    run_ticks(1, t - 1);  // nothing due yet
    run_ticks(t, t + 40);

    std::vector<chip_write> want;
    for (int i = 0; i < 10; ++i) want.push_back({t + i, static_cast<uint16_t>(0xA0 + i), 0x11});
    want.push_back({t + 10, 0xB0, 0x22});
    want.push_back({t + 20, 0xB1, 0x33});
    EXPECT_EQ(chip_.writes, want);
}

TEST_F(music_step_pacing, late_events_catch_up_without_drift) {
    // Due times 0, 0, 0, 0, 0, 2, 12: the burst pushes the sixth event to
    // tick 6, the seventh is on time again.
    play(imf0({{0x21, 1, 0}, {0x22, 2, 0}, {0x23, 3, 0}, {0x24, 4, 2}, {0x25, 5, 10}, {0x26, 6, 0}}));
    run_ticks(1, 30);
    EXPECT_EQ(chip_.writes,
              (std::vector<chip_write>{
                  {1, 0x00, 0}, {2, 0x21, 1}, {3, 0x22, 2}, {4, 0x23, 3}, {5, 0x24, 4}, {6, 0x25, 5}, {12, 0x26, 6}}));
}

TEST_F(music_step_pacing, dro2_each_code_takes_an_interrupt_and_delays_count_from_the_schedule) {
    // write, short delay 9+1, write, second-bank write, write
    play(cat(
        {dro2_header(0x10, 0x11, {0x20, 0x40, 0xB0}), {0x00, 0x01, 0x10, 0x09, 0x01, 0x3F, 0x82, 0x31, 0x02, 0x2A}}));
    run_ticks(1, 30);
    EXPECT_EQ(chip_.writes, (std::vector<chip_write>{{1, 0x20, 0x01}, {10, 0x40, 0x3F}, {12, 0xB0, 0x2A}}));
}

TEST_F(music_step_pacing, dro1_bank_codes_take_an_interrupt_and_second_bank_is_dropped) {
    play(cat({dro1_header(1), {0x03, 0x20, 0x01, 0x02, 0x20, 0x05, 0x04, 0x01, 0x20}}));
    run_ticks(1, 10);
    EXPECT_EQ(chip_.writes, (std::vector<chip_write>{{4, 0x20, 0x05}, {5, 0x01, 0x20}}));
}

TEST_F(music_step_pacing, imf_end_keeps_spacing_the_calls_by_the_last_delay) {
    play(imf0({{0xB0, 0x31, 7}}));
    run_ticks(1, 20);
    EXPECT_EQ(chip_.writes, (std::vector<chip_write>{{1, 0x00, 0}, {2, 0xB0, 0x31}}));
    // The write left the schedule at 7; the end of the data is read at 7
    // and 14, each time advancing by the delay the event still holds.
    EXPECT_EQ(next_event_tick, 21);
}

TEST_F(music_step_pacing, dro_end_reads_on_every_interrupt_and_writes_nothing) {
    play(cat({dro1_header(1), {0x00, 0x04, 0x20, 0x01}}));
    run_ticks(1, 50);
    EXPECT_EQ(chip_.writes, (std::vector<chip_write>{{5, 0x20, 0x01}}));
    EXPECT_EQ(next_event_tick, 5);
}

}  // namespace
