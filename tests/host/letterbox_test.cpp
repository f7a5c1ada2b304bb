/*
 * Checks the arithmetic that places a 4:3 picture in a window. One table covers the rectangle that
 * is centred in a window of a given size, the next the whole-number enlargement done before
 * filtering, and the last the window scale chosen for a desktop. Degenerate sizes are included
 * because a window or a desktop can be smaller than the picture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/letterbox.h"

namespace {

struct letterbox_case {
    int window_w, window_h;
    screen_rect expected;
};
void PrintTo(const letterbox_case& c, std::ostream* os) { *os << c.window_w << " x " << c.window_h; }

class letterbox : public testing::TestWithParam<letterbox_case> {};

TEST_P(letterbox, fits_the_largest_centred_four_by_three) {
    const letterbox_case& c = GetParam();
    const screen_rect r = letterbox_4x3(c.window_w, c.window_h);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
    // Empty and negative windows expect an all-zero rectangle, and 0 <= -5 would fail the bounds
    // check, so it is left out for them.
    if (c.window_w > 0 && c.window_h > 0) {
        EXPECT_LE(r.x + r.w, c.window_w);
        EXPECT_LE(r.y + r.h, c.window_h);
    }
}

// The limiting side fixes the other one, and the rest is split evenly with halves cut. For 640 x
// 400 the width is 400 x 4 / 3 = 533 and the left bar (640 - 533) / 2 = 53.
INSTANTIATE_TEST_SUITE_P(window_sizes, letterbox,
                         testing::Values(letterbox_case{640, 480, {0, 0, 640, 480}},  // exactly 4:3
                                         letterbox_case{960, 720, {0, 0, 960, 720}},
                                         letterbox_case{1920, 1080, {240, 0, 1440, 1080}},  // wide: bars left and right
                                         letterbox_case{640, 400, {53, 0, 533, 400}},       // 533.3 rounds down
                                         letterbox_case{1000, 700, {33, 0, 933, 700}},
                                         letterbox_case{800, 1000, {0, 200, 800, 600}},  // tall: bars above and below
                                         letterbox_case{322, 480, {0, 119, 322, 242}},   // 241.5 rounds up
                                         letterbox_case{1, 1, {0, 0, 1, 1}}, letterbox_case{0, 480, {0, 0, 0, 0}},
                                         letterbox_case{640, -5, {0, 0, 0, 0}}),
                         [](const testing::TestParamInfo<letterbox_case>& info) {
                             // A test name may not contain a minus sign, so the sizes lose theirs
                             // and a suffix marks the case: 640 by -5 becomes 640x5_negative. The
                             // longest possible name has 30 characters.
                             char name[48];
                             std::snprintf(name, sizeof name, "%dx%d%s", std::abs(info.param.window_w),
                                           std::abs(info.param.window_h),
                                           info.param.window_w < 0 || info.param.window_h < 0 ? "_negative" : "");
                             return std::string(name);
                         });

// Rounded up, so the filter only ever shrinks: 640 x 400 text in the
// default 960 x 720 window is enlarged twice, not once and then stretched
// one and a half times with blurred glyphs.
TEST(letterbox, prescale_is_the_smallest_whole_factor_that_reaches_the_target) {
    // A target below the source, or a zero on either side, still gives 1.
    const struct {
        int source, target, factor;
    } cases[] = {{320, 960, 3}, {200, 720, 4},  {200, 1080, 6}, {640, 1440, 3}, {640, 960, 2},
                 {400, 720, 2}, {400, 1080, 3}, {320, 200, 1},  {320, 0, 1},    {0, 100, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(prescale_factor(c.source, c.target), c.factor) << c.source << "->" << c.target;
    // Capped: a 4K screen's picture is enlarged no further than the limit.
    EXPECT_EQ(prescale_factor(320, 2880, 1280), 4);
    // 2160 / 200 rounds up to 11, but 800 / 200 allows only 4.
    EXPECT_EQ(prescale_factor(200, 2160, 800), 4);
    EXPECT_EQ(prescale_factor(640, 2880, 1280), 2);
    // Here the limit is just reached: 960 / 640 rounds up to 2, and 2 x 640 is exactly 1280.
    EXPECT_EQ(prescale_factor(640, 960, 1280), 2);
    EXPECT_EQ(prescale_factor(200, 960, 800), 4);
    EXPECT_EQ(prescale_factor(320, 960, 100), 1);  // never below 1
}

TEST(letterbox, window_scale_fits_the_desktop) {
    // A desktop of 100 x 100 still gets scale 1, so the result can serve as a multiplier without a
    // test for zero.
    const struct {
        int w, h, scale;
    } cases[] = {{1024, 768, 2}, {1920, 1080, 4}, {2560, 1440, 5}, {3840, 2160, 8}, {640, 480, 1}, {100, 100, 1}};
    for (const auto& c : cases) EXPECT_EQ(fitting_window_scale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

}  // namespace
