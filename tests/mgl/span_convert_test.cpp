#include "mgl/span_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

namespace {

// The bits form the browser's span loops use against the renderer's rule
// (the low 16 bits of trunc_i32), at the edges where either could go wrong:
// the fraction's direction, the 16-bit wrap, the 32-bit range and past it,
// where the shifted value is no longer exact, and values that are no number.
struct wrap_case {
    const char* name;
    double value;
};

class wrap16_bits_test : public testing::TestWithParam<wrap_case> {};

TEST_P(wrap16_bits_test, gives_the_renderers_low_bits) {
    const double v = GetParam().value;
    const auto rule = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(trunc_i32(v))));
    EXPECT_EQ(wrap16_from_bits(v), rule);
    EXPECT_EQ(wrap16(v), rule);
    EXPECT_EQ(wrap16_from_bits(nearest_real(v)), nearest_wrap16(v));
    // A span's two ends rounded at once, the value and its negation in
    // either lane.
    const int16_pair pair = nearest16_pair(v, -v);
    EXPECT_EQ(pair.first, nearest_wrap16(v));
    EXPECT_EQ(pair.second, nearest_wrap16(-v));
}

INSTANTIATE_TEST_SUITE_P(
    edges, wrap16_bits_test,
    testing::Values(wrap_case{"zero", 0.0}, wrap_case{"negative_zero", -0.0}, wrap_case{"below_one", 0.999999},
                    wrap_case{"minus_a_half", -0.5}, wrap_case{"two_and_a_half", 2.5},
                    wrap_case{"minus_one_and_a_bit", -1.000001}, wrap_case{"texel_row", 127.75},
                    wrap_case{"below_the_wrap", 65535.9}, wrap_case{"the_wrap", 65536.0},
                    wrap_case{"past_the_wrap_negative", -32769.25}, wrap_case{"largest_int32", 2147483647.75},
                    wrap_case{"two_to_31", 2147483648.0}, wrap_case{"minus_two_to_31", -2147483648.0},
                    wrap_case{"just_below_minus_two_to_31", -2147483648.5},
                    wrap_case{"minus_two_to_31_minus_one", -2147483649.0}, wrap_case{"two_to_51", 2251799813685248.0},
                    wrap_case{"two_to_52_and_a_half", 4503599627370496.0 + 12345.0}, wrap_case{"huge", 1e300},
                    wrap_case{"minus_huge", -1e300}, wrap_case{"infinity", HUGE_VAL},
                    wrap_case{"minus_infinity", -HUGE_VAL}, wrap_case{"not_a_number", std::nan("")},
                    wrap_case{"subnormal", 4.9e-324}),
    [](const testing::TestParamInfo<wrap_case>& info) { return std::string(info.param.name); });

// The texel offset (two wraps side by side in the browser) against the
// renderer's rule for each coordinate, with coordinates at the same edges:
// the wrap, past the 32-bit range (where only a size that is no power of two
// leaves low bits set), infinities, no number, subnormals.
struct texel_case {
    const char* name;
    float s, t;
};

class texel_lookup_test : public testing::TestWithParam<texel_case> {};

TEST_P(texel_lookup_test, gives_the_offset_of_the_renderers_wraps) {
    const auto rule16 = [](double v) {
        return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(trunc_i32(v))));
    };
    for (const auto& [w, h, wmask, hmask, wshift] :
         {std::tuple{64.0, 128.0, 63, 127, 6}, std::tuple{256.0, 256.0, 255, 255, 8},
          std::tuple{100.5, 100.5, 255, 255, 8}}) {
        const texel_lookup lookup{w, h, static_cast<int16_t>(wmask), static_cast<int16_t>(hmask),
                                  static_cast<int16_t>(wshift)};
        const float s = GetParam().s, t = GetParam().t;
        const int32_t want = (rule16(w * s) & wmask) + ((rule16(h * t) & hmask) << wshift);
        EXPECT_EQ(lookup.offset(s, t), want) << w << " x " << h;
        EXPECT_EQ(lookup.offset(t, s), (rule16(w * t) & wmask) + ((rule16(h * s) & hmask) << wshift))
            << w << " x " << h << ", swapped";
    }
}

constexpr float finf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    edges, texel_lookup_test,
    testing::Values(texel_case{"origin", 0.0f, 0.0f}, texel_case{"minus_zero", -0.0f, 0.5f},
                    texel_case{"inside", 0.3f, 0.7f}, texel_case{"negative", -0.25f, -1.75f},
                    texel_case{"the_wrap", 1024.0f, 512.0f}, texel_case{"far_out", 3.0e7f, -9.0e6f},
                    texel_case{"past_int32", 4.0e7f, -2.0e7f},
                    texel_case{"past_int32_odd_bits", 25000002.0f, -25000002.0f},
                    texel_case{"largest_float", 3.4e38f, -3.4e38f}, texel_case{"infinities", finf, -finf},
                    texel_case{"not_a_number", std::nanf(""), 0.5f}, texel_case{"subnormal", 1.0e-45f, -1.0e-45f}),
    [](const testing::TestParamInfo<texel_case>& info) { return std::string(info.param.name); });

TEST(depth16_test, truncates_the_depth_range) {
    for (const double v : {0.0, 0.25, 1.0, 32767.5, 32768.0, 65534.999, 65535.0 * 0.99999994})
        EXPECT_EQ(depth16(v), static_cast<uint16_t>(static_cast<int32_t>(v))) << v;
    for (const double v : {0.25, 32768.0, 65534.999})
        EXPECT_EQ(static_cast<uint16_t>(low_bits_in_range(v)), static_cast<uint16_t>(static_cast<int32_t>(v))) << v;
}

}  // namespace
