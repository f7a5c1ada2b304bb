// Opening a serial port on Windows: what is not one is refused in words.

#include <gtest/gtest.h>

#include <string>

#include "os/serial_port.h"

namespace {

// One call that has to fail. `reason` need only occur somewhere in the error text, so the words
// around it can change without breaking a case.
struct refused_port_case {
    const char* name;
    const char* path;
    uint32_t baud;
    const char* reason;
};
// GoogleTest finds this overload by argument type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const refused_port_case& c, std::ostream* os) { *os << c.name; }

class serial_refused : public testing::TestWithParam<refused_port_case> {};

TEST_P(serial_refused, says_why) {
    const refused_port_case& c = GetParam();
    std::string error;
    // A null result alone would not tell one refusal from another, so the text left in `error` is
    // searched too, and printed on a mismatch.
    EXPECT_EQ(os_open_serial_port(c.path, c.baud, error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(serial, serial_refused,
                         testing::Values(refused_port_case{"a_missing_port", "COM87", 115200, "COM87: no such device"},
                                         refused_port_case{"the_null_device", "NUL", 115200, "not a serial port"},
                                         refused_port_case{"an_unknown_rate", "COM1", 12345,
                                                           "cannot run at 12345 baud"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
