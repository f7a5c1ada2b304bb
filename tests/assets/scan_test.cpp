// Number scanning: the decimal grammar, 16-bit integer accumulation, token
// boundaries and the cursor moves the readers depend on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/tobj_internal.h"
#include "case_name.h"
#include "common/memory.h"

namespace {

// Checks how number text becomes values: a decimal scanner works on a range with an explicit end,
// an integer reader on a bare string, and cursor readers also move a pointer past what they took.
// Tables of text and expected result drive the first two, and single tests cover exponents,
// rounding, cursor positions and string copies. The exponent checks take a slow, separate
// calculation as their reference and compare its results bit by bit.
struct decimal_case {
    const char* text;
    int16_t ok;
    double value;
};
void PrintTo(const decimal_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class decimal_scanning : public testing::TestWithParam<decimal_case> {};

TEST_P(decimal_scanning, follows_the_grammar) {
    const decimal_case& c = GetParam();
    // No row expects 42, so an untouched result can be told from a scanned zero.
    double out = 42.0;
    // A slash is no token boundary: for "2/3" the end lies behind the 3, and the scanner itself
    // has to stop after the 2.
    const char* end = c.text + token_length(c.text);
    EXPECT_EQ(scan_decimal(c.text, end, &out), c.ok) << c.text;
    if (c.ok) EXPECT_DOUBLE_EQ(out, c.value) << c.text;
    else EXPECT_EQ(out, 42.0) << c.text << ": a failed scan leaves the result alone";
}

// A tail is allowed, so "7q" gives 7, but a digit must come before the point, and an exponent
// letter without digits rejects the whole text: "1e" fails instead of giving 1. GoogleTest names
// take just letters, digits and underscores, so the raw text cannot serve as one.
INSTANTIATE_TEST_SUITE_P(
    numbers, decimal_scanning,
    testing::Values(decimal_case{"1e2", 1, 100.0}, decimal_case{"2.5E-1", 1, 0.25}, decimal_case{"-3", 1, -3.0},
                    decimal_case{"+4", 1, 4.0}, decimal_case{"7q", 1, 7.0}, decimal_case{"1.5abc", 1, 1.5},
                    decimal_case{"2/3", 1, 2.0}, decimal_case{"1.", 1, 1.0}, decimal_case{"1.e1", 1, 10.0},
                    decimal_case{"0.125", 1, 0.125}, decimal_case{"1e+3", 1, 1000.0}, decimal_case{"12.5e-2", 1, 0.125},
                    decimal_case{"-0.5e1", 1, -5.0}, decimal_case{"3e0", 1, 3.0}, decimal_case{"q", 0, 0},
                    decimal_case{".5", 0, 0}, decimal_case{"-.5", 0, 0}, decimal_case{"+", 0, 0},
                    decimal_case{"-", 0, 0}, decimal_case{"", 0, 0}, decimal_case{"1e", 0, 0},
                    decimal_case{"1e+", 0, 0}, decimal_case{"1E-x", 0, 0}, decimal_case{"2.5ex", 0, 0}),
    [](const testing::TestParamInfo<decimal_case>& info) { return spelled_name(info.param.text); });

TEST(decimal_scanning_bounds, never_reads_past_the_end_it_is_given) {
    // The range stops inside a longer text: digits beyond it do not count.
    const char text[] = "123456";
    double out = 0;
    EXPECT_EQ(scan_decimal(text, text + 3, &out), 1);
    EXPECT_DOUBLE_EQ(out, 123.0);
    EXPECT_EQ(scan_decimal(text, text + 2, &out), 1);
    EXPECT_DOUBLE_EQ(out, 12.0);
    // An exponent letter right at the end of the range has no digits.
    const char exp[] = "4e5";
    // The range holds "4e"; the 5 behind it must not complete the exponent.
    EXPECT_EQ(scan_decimal(exp, exp + 2, &out), 0);
}

// The exponent's scale, k multiplications by 5 and by 2 in a row: the value
// every exponent must still give, however the scanner gets there.
double scaled_by_repeated_products(double mantissa, int32_t exponent) {
    const int32_t magnitude = exponent < 0 ? -exponent : exponent;
    // The powers are kept apart because they overflow at different points: 5^442 is infinite while
    // 2^1023 is still finite. A mantissa of 0 times that infinity gives NaN, and dividing by it
    // gives zero.
    double pow5 = 1.0, pow2 = 1.0;
    for (int32_t k = 0; k < magnitude; ++k) {
        pow5 *= 5.0;
        pow2 *= 2.0;
    }
    return exponent >= 0 ? mantissa * pow5 * pow2 : mantissa / pow5 / pow2;
}

// Comparing bits keeps 0 and -0 apart: "-2.5e-32768" has to end as -0. NaN has many bit patterns,
// so two NaNs count as equal whatever their bits.
bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

// Around every place where a product stops being exact or overflows, and
// the 16-bit wrap of the exponent's digits.
TEST(decimal_scanning_exponents, every_exponent_scales_exactly_as_repeated_products_do) {
    const char* mantissas[] = {"0", "1", "3", "7.25", "123456789", "-2.5", "0.001", "17976931348623157"};
    // 5^22 is the last power of five a double holds exactly; 441 and 442 straddle the overflow of
    // the fives, 1023 and 1024 that of the twos.
    const int32_t exponents[] = {0,    1,    2,    15,   22,    23,   24,    37,    38,     300,   307,
                                 308,  309,  323,  324,  340,   341,  441,   442,   443,    500,   1023,
                                 1024, 1025, 2000, 9999, 32767, -1,   -22,   -23,   -307,   -308,  -322,
                                 -323, -324, -325, -441, -442,  -443, -1074, -1075, -32767, -32768};
    for (const char* m : mantissas) {
        double mantissa = 0;
        // The mantissa comes from the scanner too, so rounding in its digits is the same on both
        // sides and just the scaling is compared.
        ASSERT_EQ(scan_decimal(m, m + std::strlen(m), &mantissa), 1) << m;
        for (const int32_t e : exponents) {
            const std::string text = std::string(m) + "e" + std::to_string(e);
            double out = 42.0;
            ASSERT_EQ(scan_decimal(text.c_str(), text.c_str() + text.size(), &out), 1) << text;
            const double expected = scaled_by_repeated_products(mantissa, e);
            EXPECT_TRUE(same_double(out, expected)) << text << ": " << out << " instead of " << expected;
        }
    }
    // Digits past 16 bits wrap: 65537 is 1, 98304 is -32768.
    double out = 0;
    const char wrapped[] = "3e65537";
    ASSERT_EQ(scan_decimal(wrapped, wrapped + std::strlen(wrapped), &out), 1);
    EXPECT_EQ(out, 30.0);
    const char most_negative[] = "1e98304";
    ASSERT_EQ(scan_decimal(most_negative, most_negative + std::strlen(most_negative), &out), 1);
    EXPECT_TRUE(same_double(out, scaled_by_repeated_products(1.0, -32768))) << out;
}

TEST(decimal_scanning_bounds, fraction_digits_use_repeated_tenths) {
    // 0.1 multiplied in k times, not 10^-k: the 3rd digit adds d * 0.1*0.1*0.1.
    double out = 0;
    const char text[] = "0.123";
    ASSERT_EQ(scan_decimal(text, text + 5, &out), 1);
    double f = 1.0, expected = 0.0;
    for (int d : {1, 2, 3}) {
        f *= 0.1;
        expected += d * f;
    }
    // Exact equality matters here: EXPECT_DOUBLE_EQ tolerates a few units in the last place and
    // could miss a different way of summing.
    EXPECT_EQ(out, expected);
}

struct int_case {
    const char* text;
    int16_t value;
};
void PrintTo(const int_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class integer_reading : public testing::TestWithParam<int_case> {};

TEST_P(integer_reading, accumulates_in_16_bits) {
    EXPECT_EQ(read_int(GetParam().text), GetParam().value) << GetParam().text;
}

// Values past 16 bits wrap: 40000 - 65536 = -25536, and -40000 + 65536 = 25536. Text without
// digits reads as 0, so the result cannot tell "ab" from a real zero.
INSTANTIATE_TEST_SUITE_P(integers, integer_reading,
                         testing::Values(int_case{"12", 12}, int_case{"+12", 12}, int_case{"-7", -7},
                                         int_case{"12ab", 12}, int_case{"ab", 0}, int_case{"-", 0}, int_case{"", 0},
                                         int_case{"32767", 32767}, int_case{"32768", -32768}, int_case{"40000", -25536},
                                         int_case{"-40000", 25536}, int_case{"-32768", -32768}, int_case{"3/4", 3}),
                         [](const testing::TestParamInfo<int_case>& info) { return spelled_name(info.param.text); });

TEST(cursor_reading, token_length_stops_at_blanks_cr_and_nul_but_not_line_feed) {
    EXPECT_EQ(token_length("ab cd"), 2u);
    EXPECT_EQ(token_length("ab\tcd"), 2u);
    EXPECT_EQ(token_length("ab\rcd"), 2u);
    EXPECT_EQ(token_length("ab\ncd"), 5u);
    EXPECT_EQ(token_length(""), 0u);
}

TEST(cursor_reading, read_float_moves_past_malformed_tokens) {
    const char* c = "  abc\t2.5 x7 -1e1";
    EXPECT_EQ(read_float(&c), 0.0f);
    EXPECT_EQ(read_float(&c), 2.5f);
    // "x7" is consumed whole; its 7 does not turn up as the next number.
    EXPECT_EQ(read_float(&c), 0.0f);
    EXPECT_EQ(read_float(&c), -10.0f);
    EXPECT_EQ(*c, '\0');
    EXPECT_EQ(read_float(&c), 0.0f) << "a missing number reads as 0";
}

TEST(cursor_reading, read_int_token_skips_blanks_and_the_whole_token) {
    const char* c = " \t 12x 5";
    EXPECT_EQ(read_int_token(&c), 12);
    // The x went with its token, but the blank after it stays for the next read to skip.
    EXPECT_STREQ(c, " 5");
    EXPECT_EQ(read_int_token(&c), 5);
}

TEST(cursor_reading, blank_skipping_variants) {
    EXPECT_STREQ(skip_blanks(" \t\rx"), "\rx");
    EXPECT_STREQ(skip_blanks_cr(" \t\rx"), "x");
    EXPECT_STREQ(skip_blanks(" \nx"), "\nx");
}

TEST(string_copies, copy_string_n_cuts_at_n_or_nul_and_gives_absent_for_zero) {
    char* a = copy_string_n("abcdef", 3);
    EXPECT_STREQ(a, "abc");
    char* b = copy_string_n("ab\0cd", 5);
    EXPECT_STREQ(b, "ab");
    // Zero length gives null, not an empty string.
    EXPECT_EQ(copy_string_n("abc", 0), nullptr);
    EXPECT_EQ(copy_string_n(nullptr, 3), nullptr);
    EXPECT_EQ(copy_string(nullptr), nullptr);
    char* c = copy_string("xyz");
    EXPECT_STREQ(c, "xyz");
    ge_free(a);
    ge_free(b);
    ge_free(c);
}

}  // namespace
