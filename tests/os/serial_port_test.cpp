// A board that cannot be had ends the run before the show with one line
// saying why, and exit code 1: no such device, not a terminal, in use by
// another program (a lock on it, or its exclusive mode), no permission
// (with the dialout remedy), a rate the port cannot take, or a run whose
// clock is not the real one.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "binary_emulator.h"
#include "board_peer.h"
#include "run_binary.h"
#include "virtual_display.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;

enum class device { missing, regular_file, locked_pty, exclusive_pty, closed_pty, pty };

struct open_case {
    const char* name;
    device what;
    bool unprivileged;  // run as another user (root passes by permissions and exclusive mode)
    const char* extra_args;
    const char* says;
};
void PrintTo(const open_case& c, std::ostream* os) { *os << c.name; }

// The binary with `args`, behind `prefix` (setpriv, to run as another user).
test_support::run_result run_as(const std::string& prefix, const std::string& args) {
    const fs::path stem = fs::temp_directory_path() / ("goodenough_board_run_" + std::to_string(getpid()));
    const fs::path out = stem.string() + ".out", err = stem.string() + ".err";
    const std::string command = prefix + test_support::binary_shell_command() + " " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    test_support::run_result r;
    const int status = std::system(command.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = test_support::slurp(out);
    r.err = test_support::slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

class board_open_failure : public testing::TestWithParam<open_case> {};

TEST_P(board_open_failure, one_line_and_exit_1_before_the_show) {
    const open_case& c = GetParam();
    const bool root = geteuid() == 0;
    std::string prefix;
    if (c.unprivileged && root) {
        if (!test_support::on_path("setpriv"))
            GTEST_SKIP() << "running as root and setpriv (util-linux) is missing: cannot run as another user";
        // The emulator reads the target's libraries from root's own files.
        if (GOODENOUGH_EMULATED)
            GTEST_SKIP() << "under the target's emulator: another user cannot start it with root's sysroot";
        prefix =
            "setpriv --reuid=" + std::to_string(nobody) + " --regid=" + std::to_string(nobody) + " --clear-groups ";
    }
    test_support::board_peer peer;
    ASSERT_TRUE(peer.open());
    std::string path = peer.name();
    const fs::path file = fs::temp_directory_path() / ("goodenough_board_" + std::to_string(getpid()));
    switch (c.what) {
        case device::missing: path = "/dev/goodenough-no-such-board"; break;
        case device::regular_file:
            std::ofstream(file) << "not a port\n";
            chmod(file.c_str(), 0666);
            path = file.string();
            break;
        case device::locked_pty: ASSERT_EQ(flock(peer.slave_fd(), LOCK_EX | LOCK_NB), 0); break;
        case device::exclusive_pty:
            ASSERT_EQ(ioctl(peer.slave_fd(), TIOCEXCL), 0);
            if (root) {
                ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
            }
            break;
        case device::closed_pty:
            // Nobody may open it: not its owner, not a group it is in.
            ASSERT_EQ(chmod(path.c_str(), 0600), 0);
            if (!root) {
                ASSERT_EQ(chmod(path.c_str(), 0), 0);
            }
            break;
        case device::pty: break;
    }
    const test_support::run_result r =
        run_as(prefix, std::string(c.extra_args) + " --data '" GOODENOUGH_DATA "' --opl 'serial:" + path + "'");
    fs::remove(file);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "") << "the show began";
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    devices, board_open_failure,
    testing::Values(open_case{"missing", device::missing, false, "", ": no such device\n"},
                    open_case{"not_a_terminal", device::regular_file, false, "", ": not a terminal"},
                    open_case{"locked", device::locked_pty, false, "", ": in use by another program\n"},
                    open_case{"exclusive", device::exclusive_pty, true, "", ": in use by another program\n"},
                    open_case{"permission", device::closed_pty, true, "",
                              ": permission denied (the user may need to be in the dialout group)\n"},
                    open_case{"rate", device::pty, false, "--opl-baud 12345", "cannot run at 12345 baud\n"},
                    open_case{"headless", device::pty, false, "--headless", "--headless"}),
    [](const testing::TestParamInfo<open_case>& info) { return std::string(info.param.name); });

}  // namespace
