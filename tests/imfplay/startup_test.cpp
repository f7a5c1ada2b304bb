// Start-up as a user meets it: the binary in a scratch directory, its
// console log and its exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct run_result {
    int code;
    std::string out;
};

run_result run_in(const fs::path& dir, const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" GOODENOUGH_BINARY "' " + args + " 2>/dev/null";
    run_result r{-1, {}};
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

fs::path scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("goodenough_startup_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(startup, no_xms_driver_ends_with_the_detection_code) {
    const run_result r = run_in(scratch("noxms"), "--headless --xms-kb 0");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "init demosystem\nXMS_Install fails. error type: BL_Info=0");
}

TEST(startup, an_empty_directory_stops_at_the_first_model) {
    const run_result r = run_in(scratch("empty"), "--headless");
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, "init demosystem\nXMS free memory: 15359K\nXMS after alloc: 14396K\n");
}

}  // namespace
