// Which libraries a run maps, as the dynamic loader reports them
// (LD_DEBUG=files): the window's SDL2 and the writers' libpng and libsndfile
// only in the runs that use them.
#include <gtest/gtest.h>

#include "run_binary.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the real binary through the shell with the dynamic loader's trace switched on, then
// searches that trace for library names. A case carries the command line and the names that must
// and must not appear; the parameterised test puts a scratch path into the arguments, hands them
// to run() and checks the exit code and streams it returns. Names are matched as plain substrings,
// so a version suffix does not matter. Where the trace or the window is unavailable, the test
// skips instead of judging.
struct libraries_case {
    const char* name;
    std::string args;
    // A name in neither list is not checked: the desktop case, for example, says nothing about
    // libsndfile.
    std::vector<std::string> mapped, not_mapped;
    bool window = false;  // the desktop on SDL's offscreen driver, ended at its prompt by SIGTERM
};
void PrintTo(const libraries_case& c, std::ostream* os) { *os << c.name; }

// The binary in the data directory with the loader's report on the error
// stream; a window is ended after two seconds, as a user's Ctrl-C would.
test_support::run_result run(const std::string& args, bool window) {
    // The process id keeps test processes running side by side from overwriting each other's
    // streams.
    const std::string stem = "goodenough_libraries_" + std::to_string(getpid());
    const fs::path out = fs::temp_directory_path() / (stem + ".out"), err = fs::temp_directory_path() / (stem + ".err");
    // LD_DEBUG stands before timeout, which passes its environment on, so the binary still gets
    // it. With --preserve-status timeout returns the binary's own exit code instead of 124;
    // without it a window that closes normally on SIGTERM would fail the check for 0.
    const std::string command =
        std::string("cd '" GOODENOUGH_DATA "' && LD_DEBUG=files ") +
        (window ? "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout --preserve-status -s TERM 2 " : "") +
        test_support::binary_shell_command() + " " + args + " </dev/null >'" + out.string() + "' 2>'" + err.string() +
        "'";
    const int status = std::system(command.c_str());
    test_support::run_result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = test_support::slurp(out);
    r.err = test_support::slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

class libraries : public testing::TestWithParam<libraries_case> {};

TEST_P(libraries, are_mapped_only_by_the_runs_that_use_them) {
    const libraries_case& c = GetParam();
    const fs::path out =
        fs::temp_directory_path() / ("goodenough_libraries_" + std::to_string(getpid()) + "_" + c.name);
    // Output left under the same process id must not be there when the run starts; remove_all
    // takes a file or a directory and accepts finding neither.
    fs::remove_all(out);
    std::string args = c.args;
    // In the wav case OUT becomes the quoted path ending in _wav, which the shell keeps as one
    // word even with spaces in it.
    for (size_t at; (at = args.find("OUT")) != std::string::npos;) args.replace(at, 3, "'" + out.string() + "'");
    const test_support::run_result r = run(args, c.window);
    fs::remove_all(out);
    // Without this check an empty trace would satisfy each not_mapped list and the test would pass
    // without having seen anything.
    if (r.err.find("file=libc.so.6") == std::string::npos) GTEST_SKIP() << "the dynamic loader reports no loads";
    if (c.window && r.out.find("press any key") == std::string::npos) GTEST_SKIP() << "no offscreen window";
    EXPECT_EQ(r.code, 0) << r.out;
    for (const std::string& library : c.mapped)
        EXPECT_NE(r.err.find(library), std::string::npos) << library << " not mapped";
    for (const std::string& library : c.not_mapped)
        EXPECT_EQ(r.err.find(library), std::string::npos) << library << " mapped";
}

INSTANTIATE_TEST_SUITE_P(runs, libraries,
                         testing::Values(libraries_case{"version",
                                                        "--version",
                                                        {},
                                                        {"libSDL2", "goodenough-desktop", "libpng", "libsndfile",
                                                         "libadplug", "goodenough-opl"}},
                                         libraries_case{"headless",
                                                        "--headless --seed 1 --frames 20",
                                                        {},
                                                        {"libSDL2", "goodenough-desktop", "libpng", "libsndfile",
                                                         "goodenough-video", "libadplug", "goodenough-opl"}},
                                         libraries_case{"wav",
                                                        "--headless --seed 1 --frames 20 --wav OUT",
                                                        {"libsndfile", "goodenough-opl.so", "libadplug"},
                                                        {"libSDL2", "goodenough-desktop", "libpng"}},
                                         libraries_case{"record",
                                                        "--headless --seed 1 --frames 3 --record OUT",
                                                        {"libpng", "libsndfile", "libadplug"},
                                                        {"libSDL2", "goodenough-desktop"}},
                                         libraries_case{"desktop",
                                                        "--seed 1 --frames 3",
                                                        {"libSDL2", "goodenough-desktop.so", "goodenough-opl.so"},
                                                        {"libpng"},
                                                        true}),
                         [](const testing::TestParamInfo<libraries_case>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the same name also ends the scratch path.
                             return std::string(info.param.name);
                         });

}  // namespace
