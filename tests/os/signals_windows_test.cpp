// The console's events on Windows as the program's requests to end.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

#include "os/signals.h"

namespace {

struct name_case {
    const char* name;
    int request;
    const char* text;
};
void PrintTo(const name_case& c, std::ostream* os) { *os << c.name; }

class request_name : public testing::TestWithParam<name_case> {};

// An interrupted start-up reports 128 + the request, and names it.
TEST_P(request_name, says_which_event_it_was) {
    EXPECT_EQ(std::string(os_end_request_name(GetParam().request)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(signals, request_name,
                         testing::Values(name_case{"ctrl_c", 2, "Ctrl+C"}, name_case{"ctrl_break", 21, "Ctrl+Break"},
                                         name_case{"console_close", 1, "the console's close"},
                                         name_case{"another", 99, "a console event"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

std::atomic<int> g_request{0};
void note(int request) { g_request = request; }

// Ctrl+C in the program's console reaches the handler as request 2 (on a
// thread of the console's), and is not the end of the process.
TEST(console_events, ctrl_c_is_a_request_to_end) {
    if (!GetConsoleWindow() && !AllocConsole()) GTEST_SKIP() << "no console to send Ctrl+C in";
    os_handle_end_requests(note);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    for (int waited = 0; waited < 2000 && g_request == 0; waited += 10) Sleep(10);
    EXPECT_EQ(g_request.load(), 2);
}

}  // namespace
