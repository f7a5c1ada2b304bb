#include "music/opl_emulator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <tuple>

namespace {

// One sine voice: the modulator fully attenuated, the carrier at full
// level with instant attack, held until key off, then released at
// `release` (0: never). F-number 0x198 in block 4 is
// 408 * 49716 / 2^16 = 309.5 Hz on the chip's own clock.
void set_up_sine(sound_chip& chip, uint8_t release = 0) {
    const uint8_t writes[][2] = {{0x20, 0x01}, {0x23, 0x21}, {0x40, 0x3F},    {0x43, 0x00}, {0x60, 0xF0},
                                 {0x63, 0xF0}, {0x80, 0x00}, {0x83, release}, {0xC0, 0x01}, {0xA0, 0x98}};
    for (const auto& w : writes) chip.write(w[0], w[1]);
}
void key_on(sound_chip& chip) { chip.write(0xB0, 0x31); }
void key_on_sine(sound_chip& chip, uint8_t release = 0) {
    set_up_sine(chip, release);
    key_on(chip);
}
constexpr double sine_hz = 408.0 * 49716.0 / 65536.0;

struct core_rate {
    std::string core;
    uint32_t rate;
};

void PrintTo(const core_rate& c, std::ostream* os) { *os << c.core << "@" << c.rate; }

std::vector<core_rate> all_cores_and_rates() {
    std::vector<core_rate> out;
    for (const auto& core : opl_core_names()) {
        for (uint32_t rate : {opl_native_rate, 44100u}) out.push_back({core, rate});
    }
    return out;
}

class opl_core : public testing::TestWithParam<core_rate> {};

TEST_P(opl_core, renders_silence_then_the_tone_at_its_pitch_into_exactly_the_samples_asked) {
    const core_rate& c = GetParam();
    auto chip = make_opl_emulator(c.core, c.rate);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->sample_rate(), c.rate);

    // More than the cores take in one piece, with a guard after the end.
    const size_t n = 10000;
    constexpr int16_t guard = 0x5A5A;
    std::vector<int16_t> buf(n + 64, guard);
    chip->render(buf.data(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(buf[i], 0) << "sample " << i;
    for (size_t i = n; i < buf.size(); ++i) ASSERT_EQ(buf[i], guard) << "written past the end at " << i;

    key_on_sine(*chip);
    const size_t second = c.rate;  // one second
    std::vector<int16_t> tone(second + 64, guard);
    chip->render(tone.data(), second);
    for (size_t i = second; i < tone.size(); ++i) ASSERT_EQ(tone[i], guard) << "written past the end at " << i;

    // Pitch from the rising zero crossings after the attack: a core that
    // ran at the wrong rate or whose stereo frames were read as mono
    // samples would be off by far more than the tolerance.
    int crossings = 0;
    int16_t peak = 0;
    for (size_t i = c.rate / 10; i < second; ++i) {
        if (tone[i - 1] < 0 && tone[i] >= 0) ++crossings;
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(tone[i])));
    }
    const double hz = crossings / 0.9;
    EXPECT_NEAR(hz, sine_hz, sine_hz * 0.01);
    EXPECT_GT(peak, 1000);
}

INSTANTIATE_TEST_SUITE_P(cores, opl_core, testing::ValuesIn(all_cores_and_rates()),
                         [](const testing::TestParamInfo<core_rate>& info) {
                             return info.param.core + "_" + std::to_string(info.param.rate);
                         });

struct waveform_case {
    const char* name;
    std::vector<std::array<uint8_t, 2>> writes;  // before the key on: one core takes waveforms only then
    bool sine;                                   // false: half-rectified, no negative half-waves
};

void PrintTo(const waveform_case& c, std::ostream* os) { *os << c.name; }

// The carrier is operator 0x03; waveform 1 is the half-rectified sine.
const waveform_case waveform_cases[] = {
    {"waveform_ignored_while_switch_off", {{0x01, 0x00}, {0xE3, 0x01}}, true},
    {"waveform_plays_with_switch_on", {{0x01, 0x20}, {0xE3, 0x01}}, false},
    {"waveform_held_until_switch_on", {{0x01, 0x00}, {0xE3, 0x01}, {0x01, 0x20}}, false},
    {"switch_off_returns_to_sine", {{0x01, 0x20}, {0xE3, 0x01}, {0x01, 0x00}}, true},
};

class opl_waveform_switch : public testing::TestWithParam<std::tuple<std::string, waveform_case>> {};

TEST_P(opl_waveform_switch, follows_bit_5_of_register_1) {
    const auto& [core, c] = GetParam();
    auto chip = make_opl_emulator(core, opl_native_rate);
    ASSERT_NE(chip, nullptr);
    set_up_sine(*chip);
    for (const auto& w : c.writes) chip->write(w[0], w[1]);
    key_on(*chip);
    std::vector<int16_t> buf(opl_native_rate / 5);
    chip->render(buf.data(), buf.size());
    size_t negative = 0, positive = 0;
    for (size_t i = buf.size() / 2; i < buf.size(); ++i) {
        negative += buf[i] < -500;
        positive += buf[i] > 500;
    }
    ASSERT_GT(positive, 1000u);
    if (c.sine) {
        EXPECT_GT(negative, positive / 2);
    } else {
        EXPECT_EQ(negative, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(cores, opl_waveform_switch,
                         testing::Combine(testing::ValuesIn(opl_core_names()), testing::ValuesIn(waveform_cases)),
                         [](const testing::TestParamInfo<std::tuple<std::string, waveform_case>>& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

TEST(opl_cores, the_default_is_listed_first_and_unknown_names_make_nothing) {
    const auto names = opl_core_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), default_opl_core());
    EXPECT_EQ(make_opl_emulator("nosuchcore", opl_native_rate), nullptr);
    EXPECT_EQ(make_opl_emulator(default_opl_core(), 0), nullptr);
}

TEST(opl_cores, key_off_releases_the_voice) {
    for (const auto& core : opl_core_names()) {
        auto chip = make_opl_emulator(core, opl_native_rate);
        ASSERT_NE(chip, nullptr) << core;
        key_on_sine(*chip, 0x0F);
        std::vector<int16_t> buf(opl_native_rate / 10);
        chip->render(buf.data(), buf.size());
        chip->write(0xB0, 0x11);  // key off
        chip->render(buf.data(), buf.size());
        chip->render(buf.data(), buf.size());
        int16_t peak = 0;
        for (int16_t s : buf) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
        EXPECT_LT(peak, 50) << core;
    }
}

TEST(opl_cores, ken_core_is_one_global_chip_so_only_one_lives_at_a_time) {
    auto first = make_opl_emulator("ken", opl_native_rate);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(make_opl_emulator("ken", opl_native_rate), nullptr);
    first.reset();
    EXPECT_NE(make_opl_emulator("ken", opl_native_rate), nullptr);
}

}  // namespace
