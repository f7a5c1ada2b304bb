/*
 * Checks how the first command-line argument sets the globals scene and presentation_mode. Each
 * case calls show_reset first, since the globals would otherwise carry over from the case before,
 * then fills a demo_options and applies it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "case_name.h"
#include "imfplay/show_reset.h"
#include "imfplay/startup.h"
#include "state/show_state.h"

namespace {

// The last two fields are the values expected afterwards.
struct argument_case {
    const char* argument;  // nullptr: none
    int16_t scene;
    int16_t presentation;
};
void PrintTo(const argument_case& c, std::ostream* os) {
    if (c.argument) *os << '"' << c.argument << '"';
    else *os << "no argument";
}

class first_argument : public testing::TestWithParam<argument_case> {};

TEST_P(first_argument, only_the_first_character_counts) {
    const argument_case& c = GetParam();
    show_reset();
    demo_options options;
    if (c.argument) {
        // Set apart from the text, so that an empty argument differs from none; both leave scene 2
        // and mode 0.
        options.has_argument = true;
        options.argument = c.argument;
    }
    apply_first_argument(options);
    EXPECT_EQ(scene, c.scene) << (c.argument ? c.argument : "(none)");
    EXPECT_EQ(presentation_mode, c.presentation);
}

// A digit picks the scene and "p" only sets the mode. "9", a capital "P" and a leading dash change
// nothing.
INSTANTIATE_TEST_SUITE_P(table, first_argument,
                         testing::Values(argument_case{nullptr, 2, 0}, argument_case{"0", 0, 0},
                                         argument_case{"7", 7, 0}, argument_case{"8", 8, 0}, argument_case{"3x", 3, 0},
                                         argument_case{"p", 2, 1}, argument_case{"p3", 2, 1}, argument_case{"9", 2, 0},
                                         argument_case{"P", 2, 0}, argument_case{"-p", 2, 0}, argument_case{"", 2, 0}),
                         [](const testing::TestParamInfo<argument_case>& info) {
                             return info.param.argument ? "arg_" + spelled_name(info.param.argument)
                                                        : std::string("no_argument");
                         });

}  // namespace
