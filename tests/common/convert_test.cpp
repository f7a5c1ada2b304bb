/*
 * Checks how doubles become 32-bit and 16-bit integers, above all at and beyond the ends of each
 * range. One table drives the four signed conversions, so each value shows how they differ; a
 * separate test covers the unsigned 16-bit one. Values no conversion can hold, infinities and NaN
 * included, must give 0.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "case_name.h"
#include "common/convert.h"

namespace {

struct conversion_case {
    double value;
    int32_t i32;
    int16_t i16;
    // Low 16 bits of the truncated 32-bit value, read as signed: 70000 - 65536 = 4464, where i16
    // gives 0.
    int16_t wrap16;
    // Halves go away from zero, and the range check applies after rounding: 2147483647.9 truncates
    // to a value that fits but rounds to one that does not, hence 0.
    int32_t nearest;
};
void PrintTo(const conversion_case& c, std::ostream* os) { *os << c.value; }

const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

class conversions : public testing::TestWithParam<conversion_case> {};

TEST_P(conversions, truncate_toward_zero_within_the_width) {
    const conversion_case& c = GetParam();
    EXPECT_EQ(trunc_i32(c.value), c.i32);
    EXPECT_EQ(trunc_i16(c.value), c.i16);
    EXPECT_EQ(trunc_wrap16(c.value), c.wrap16);
    EXPECT_EQ(nearest_i32(c.value), c.nearest);
}

INSTANTIATE_TEST_SUITE_P(
    table, conversions,
    testing::Values(
        conversion_case{2.9, 2, 2, 2, 3}, conversion_case{-2.9, -2, -2, -2, -3}, conversion_case{2.5, 2, 2, 2, 3},
        conversion_case{-2.5, -2, -2, -2, -3}, conversion_case{-0.4, 0, 0, 0, 0},
        // fits 32 bits but not 16: 16-bit result 0, wrap keeps the low bits
        conversion_case{70000.7, 70000, 0, 4464, 70001}, conversion_case{-32768.5, -32768, -32768, -32768, -32769},
        conversion_case{32767.9, 32767, 32767, 32767, 0x8000}, conversion_case{3e9, 0, 0, 0, 0},
        // the ends of the 32-bit range: the last values that fit and the first that do not
        conversion_case{2147483647.9, 2147483647, 0, -1, 0}, conversion_case{2147483648.0, 0, 0, 0, 0},
        conversion_case{-2147483648.9, -2147483647 - 1, 0, 0, 0}, conversion_case{-2147483649.0, 0, 0, 0, 0},
        conversion_case{-70000.7, -70000, 0, -4464, -70001}, conversion_case{inf, 0, 0, 0, 0},
        conversion_case{-inf, 0, 0, 0, 0}, conversion_case{nan_value, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<conversion_case>& info) {
        std::ostringstream value;
        // Test names must be unique; the default six digits would print 2147483647.9 and
        // 2147483648 alike.
        value << std::setprecision(12) << info.param.value;
        return spelled_name(value.str());
    });

TEST(conversions, unsigned_16_keeps_the_low_bits) {
    EXPECT_EQ(trunc_u16(65535.9), 65535);
    EXPECT_EQ(trunc_u16(65536.0), 0);
    EXPECT_EQ(trunc_u16(-1.0), 65535);
    // Truncates to -2147483647, which is 0x80000001, so the low half is 1.
    EXPECT_EQ(trunc_u16(-2147483647.5), 1);
    // Beyond 32 bits nothing wraps: the low bits of -2147483649 would give 65535, yet 0 is
    // expected.
    for (double outside : {2147483648.0, -2147483649.0, 1e300, inf, -inf, nan_value})
        EXPECT_EQ(trunc_u16(outside), 0) << outside;
}

}  // namespace
