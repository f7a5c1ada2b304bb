/*
 * Checks parse_page_query, which turns the page's query string into options or into an error line.
 * Two tables drive two tests: good queries must be accepted and give exactly the expected options,
 * bad ones must be refused with a message that contains a given piece of text. Both pass the same
 * list of core names, and both name their cases by spelling out the query.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "web/page_query.h"

namespace {

// The names accepted for opl. Their order matters to a bad case below, which expects them listed
// in the error exactly as they stand here.
const std::vector<std::string> cores = {"nuked", "woody", "satoh", "ken"};

// A query and the full set of options it must give, so an option changed by accident fails as well
// as one left unset.
struct good_case {
    const char* query;
    page_options expected;
};
void PrintTo(const good_case& c, std::ostream* os) { *os << '"' << c.query << '"'; }

// Starts from the default options and lets the case change what its query sets. The parameter is a
// plain function pointer, so the lambdas passed in cannot capture anything.
page_options with(void (*set)(page_options&)) {
    page_options o;
    set(o);
    return o;
}

class good_query : public testing::TestWithParam<good_case> {};

TEST_P(good_query, gives_the_options) {
    page_options got;
    std::string error;
    ASSERT_TRUE(parse_page_query(GetParam().query, cores, got, error)) << error;
    const page_options& e = GetParam().expected;
    // The options are compared one by one. A field added to page_options is not covered until it
    // gets a line here.
    EXPECT_EQ(got.headless, e.headless);
    EXPECT_EQ(got.seed_given, e.seed_given);
    EXPECT_EQ(got.seed, e.seed);
    EXPECT_EQ(got.first, e.first);
    EXPECT_EQ(got.opl_core, e.opl_core);
    EXPECT_EQ(got.frames, e.frames);
    EXPECT_EQ(got.dro_music, e.dro_music);
}

INSTANTIATE_TEST_SUITE_P(queries, good_query,
                         testing::Values(good_case{"", page_options{}}, good_case{"?", page_options{}},
                                         good_case{"?headless&frames=300", with([](page_options& o) {
                                                       // A bare name switches headless on; it needs no
                                                       // value, while frames does.
                                                       o.headless = true;
                                                       o.frames = 300;
                                                   })},
                                         good_case{"?seed=1", with([](page_options& o) {
                                                       o.seed_given = true;
                                                       o.seed = 1;
                                                   })},
                                         // A seed of 0 is a given seed, not the default.
                                         good_case{"?seed=0", with([](page_options& o) { o.seed_given = true; })},
                                         good_case{"?seed=4294967295", with([](page_options& o) {
                                                       // The largest seed that fits 32 bits. The next
                                                       // number up is among the bad cases, so the two rows
                                                       // pin the limit from both sides.
                                                       o.seed_given = true;
                                                       o.seed = 4294967295u;
                                                   })},
                                         good_case{"seed=7&first=p", with([](page_options& o) {
                                                       // The leading question mark may be missing, and
                                                       // parameters are still split at the ampersand.
                                                       o.seed_given = true;
                                                       o.seed = 7;
                                                       o.first = "p";
                                                   })},
                                         // Only the first character counts, as on the command line.
                                         good_case{"?first=7x", with([](page_options& o) { o.first = "7x"; })},
                                         good_case{"?first=%37", with([](page_options& o) { o.first = "7"; })},
                                         good_case{"?opl=woody&music=dro", with([](page_options& o) {
                                                       // Both choices differ from the defaults, so each
                                                       // field shows that its own parameter was read. The
                                                       // row after this one names imf, which leaves the
                                                       // options at their defaults.
                                                       o.opl_core = "woody";
                                                       o.dro_music = true;
                                                   })},
                                         good_case{"?music=imf", page_options{}},
                                         good_case{"?headless=&&seed=2&", with([](page_options& o) {
                                                       // An equals sign with nothing after it still counts
                                                       // as a bare headless, and the empty pieces from the
                                                       // doubled and the trailing ampersand are skipped,
                                                       // not reported as unknown names.
                                                       o.headless = true;
                                                       o.seed_given = true;
                                                       o.seed = 2;
                                                   })}),
                         [](const testing::TestParamInfo<good_case>& info) { return spelled_name(info.param.query); });

// A query that must be refused. The expected text is a fragment, so the wording around it can
// change without touching the table.
struct bad_case {
    const char* query;
    const char* says;  // part of the line the page shows
};
void PrintTo(const bad_case& c, std::ostream* os) { *os << '"' << c.query << '"'; }

class bad_query : public testing::TestWithParam<bad_case> {};

TEST_P(bad_query, is_said_and_refused) {
    page_options got;
    std::string error;
    EXPECT_FALSE(parse_page_query(GetParam().query, cores, got, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    // Searches for a real zero byte inside the string. A std::string can carry one, but anything
    // that reads the message as a C string would stop at it.
    EXPECT_EQ(error.find('\0'), std::string::npos) << "the page's line would end there";
}

// The cases cover values that are missing, malformed, out of range, given twice or not wanted, and
// names nobody knows. Decoding comes before checking: %73 is "s", so that row is a bad seed and
// not an unknown name, while %20 puts a space before the 1, which is refused. In the last row the
// value decodes to "1", a zero byte and "2"; the message must show all of it.
INSTANTIATE_TEST_SUITE_P(
    queries, bad_query,
    testing::Values(bad_case{"?seed=", "seed must be"}, bad_case{"?seed=-1", "seed must be"},
                    bad_case{"?seed=1e3", "seed must be"},
                    bad_case{"?seed=4294967296", "seed must be"},               // one past 32 bits
                    bad_case{"?seed=99999999999999999999999", "seed must be"},  // past 64 bits
                    bad_case{"?seed=%201", "seed must be"}, bad_case{"?frames=0", "frames must be"},
                    bad_case{"?frames", "frames must be"}, bad_case{"?first=", "first needs a value"},
                    bad_case{"?opl=NUKED", "opl must be one of nuked, woody, satoh, ken"},
                    bad_case{"?opl", "opl must be one of"}, bad_case{"?music=mp3", "music must be imf or dro"},
                    bad_case{"?headless=1", "takes no value"}, bad_case{"?seed=1&seed=2", "given twice"},
                    bad_case{"?speed=2", "unknown parameter \"speed\""},
                    bad_case{"?%73eed=x", "seed must be"},        // names are decoded too
                    bad_case{"?seed=1%002", "not \"1\\x002\""}),  // the whole value, its NUL spelled out
    [](const testing::TestParamInfo<bad_case>& info) { return spelled_name(info.param.query); });

}  // namespace
