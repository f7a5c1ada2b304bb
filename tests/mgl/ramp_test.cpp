/*
 * Checks the module that turns a list of base colours into a palette of brightness ramps. Colours
 * are added first, ramp_build then shares the 256 entries out evenly, and a lookup returns the
 * index where a colour's ramp starts. With n colours a ramp has 256 / n levels, rounded down. The
 * module keeps its state between calls, so the fixture resets it before each test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "mgl/ramp.h"

namespace {

struct entry_case {
    int entry;
    std::array<uint8_t, 3> rgb;
};

class ramps_test : public testing::Test {
protected:
    void SetUp() override { ramp_reset(); }
    std::array<uint8_t, 3> entry(int i) const {
        const uint8_t* p = ramp_palette() + i * 3;
        return {p[0], p[1], p[2]};
    }
};

TEST_F(ramps_test, the_four_colour_set_builds_64_level_ramps_as_worked_out) {
    ramp_add_color(255, 255, 255);
    ramp_add_color(255, 0, 0);
    ramp_add_color(0, 204, 0);
    ramp_add_color(0, 0, 204);
    EXPECT_EQ(ramp_build(), 256);
    EXPECT_EQ(ramp_levels(), 64);
    EXPECT_EQ(ramp_lookup(255, 255, 255), 0);
    EXPECT_EQ(ramp_lookup(255, 0, 0), 64);
    EXPECT_EQ(ramp_lookup(0, 204, 0), 128);
    EXPECT_EQ(ramp_lookup(0, 0, 204), 192);

    // The step is component x 256 / (levels - 1), truncated, and entry j holds j x step / 256. For
    // 255 that is 65280 / 63 = 1036: entry 1 is 4, entry 32 is 129 and entry 63 is 65268 / 256 =
    // 254. The truncation is why a ramp can end one short of its base colour.
    const entry_case table[] = {
        {0, {0, 0, 0}},  {1, {4, 4, 4}},     {32, {129, 129, 129}}, {63, {254, 254, 254}},
        {64, {0, 0, 0}}, {127, {254, 0, 0}}, {191, {0, 203, 0}},    {255, {0, 0, 203}},
    };
    for (const auto& c : table) EXPECT_EQ(entry(c.entry), c.rgb) << "entry " << c.entry;
}

TEST_F(ramps_test, one_colour_gets_a_single_256_entry_ramp) {
    ramp_add_color(255, 128, 0);
    EXPECT_EQ(ramp_build(), 256);
    EXPECT_EQ(ramp_levels(), 256);
    EXPECT_EQ(entry(0), (std::array<uint8_t, 3>{0, 0, 0}));
    // step 255*256/255 = 256 and 128*256/255 = 128: entry j is (j, j/2, 0)
    EXPECT_EQ(entry(255), (std::array<uint8_t, 3>{255, 127, 0}));
    EXPECT_EQ(entry(100), (std::array<uint8_t, 3>{100, 50, 0}));
}

TEST_F(ramps_test, three_colours_leave_the_last_entry_as_it_was) {
    // The marker goes in after SetUp, since a reset zeroes the palette. Three ramps of 256 / 3 =
    // 85 levels cover entries 0 to 254 only, and equal colours still get a ramp each.
    ramp_palette()[255 * 3] = 77;
    for (int i = 0; i < 3; ++i) ramp_add_color(200, 100, 50);
    EXPECT_EQ(ramp_build(), 255);
    EXPECT_EQ(ramp_levels(), 85);
    EXPECT_EQ(ramp_palette_size(), 255);
    EXPECT_EQ(ramp_palette()[255 * 3], 77);
}

TEST_F(ramps_test, more_than_128_colours_are_the_palette_themselves) {
    // 129 is the first count at which 256 / n drops to 1. A one-level ramp has no room to start at
    // black, so each entry is the colour itself and its index is the order of adding.
    for (int i = 0; i < 129; ++i) ramp_add_color(i, 255 - i, i / 2);
    EXPECT_EQ(ramp_build(), 129);
    EXPECT_EQ(ramp_levels(), 1);
    for (int i : {0, 64, 128}) {
        EXPECT_EQ(entry(i), (std::array<uint8_t, 3>{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)}));
        EXPECT_EQ(ramp_lookup(i, 255 - i, i / 2), i);
    }
}

TEST_F(ramps_test, a_257th_colour_is_refused_and_dropped) {
    for (int i = 0; i < 256; ++i) EXPECT_EQ(ramp_add_color(i, 0, 0), 0);
    EXPECT_EQ(ramp_add_color(1, 2, 3), -1);
    EXPECT_EQ(ramp_find_color(1, 2, 3), -1);
    EXPECT_EQ(ramp_build(), 256);
}

TEST_F(ramps_test, lookups_take_the_first_of_equal_colours_and_use_the_low_byte) {
    ramp_add_color(10, 20, 30);
    ramp_add_color(10, 20, 30);
    EXPECT_EQ(ramp_find_color(10, 20, 30), 0);
    EXPECT_EQ(ramp_find_color(10 + 256, 20, 30), 0);  // only the low 8 bits are kept
    ramp_build();
    // The twin's ramp starts at 128, so 0 shows that the first match wins.
    EXPECT_EQ(ramp_lookup(10, 20, 30), 0);
    EXPECT_EQ(ramp_lookup(1, 2, 3), -1);
}

TEST_F(ramps_test, no_colours_build_nothing) { EXPECT_EQ(ramp_build(), -1); }

TEST_F(ramps_test, reset_forgets_the_base_colours) {
    ramp_add_color(1, 1, 1);
    ramp_reset();
    EXPECT_EQ(ramp_find_color(1, 1, 1), -1);
    EXPECT_EQ(ramp_build(), -1);
}

// A second show builds its ramps from a clean record: nothing of the built
// palette, its size or its levels survives the reset.
TEST_F(ramps_test, reset_forgets_the_built_palette_too) {
    ramp_add_color(200, 100, 50);
    // Without a successful build first, the checks below would pass on a palette that was never
    // filled.
    ASSERT_GT(ramp_build(), 0);
    ramp_reset();
    EXPECT_EQ(ramp_palette_size(), 0);
    EXPECT_EQ(ramp_levels(), 0);
    EXPECT_EQ(ramp_lookup(200, 100, 50), -1);
    for (int i = 0; i < 256 * 3; ++i) ASSERT_EQ(ramp_palette()[i], 0) << i;
}

TEST_F(ramps_test, a_zero_component_stays_zero_along_the_ramp) {
    ramp_add_color(0, 204, 0);
    ramp_add_color(9, 9, 9);
    ramp_build();
    // Two colours give 128 levels each, so this covers the first ramp exactly; entry 128 already
    // belongs to the grey one.
    for (int j = 0; j < 128; ++j) {
        EXPECT_EQ(ramp_palette()[j * 3], 0);
        EXPECT_EQ(ramp_palette()[j * 3 + 2], 0);
    }
}

}  // namespace
