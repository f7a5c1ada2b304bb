// Ending the show from outside at any moment: SIGTERM and SIGINT act as
// Escape, so the show shuts down in its own order (clock, chip, files,
// memory, text mode, farewell line) and exits 0; nothing is left running.
#include <gtest/gtest.h>

#include "run_binary.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct ended {
    int code = -1;
    bool signalled = false;
    std::string out;
};

const std::string prompt = "press any key to start the demo\n";

// Starts the binary with its output in a file, sends `sig` `delay` after its
// console shows the prompt (the console is flushed before the key is
// awaited), and waits for it. Before the prompt a signal ends the start-up
// instead, which is not what is tested here.
ended interrupt(const std::vector<std::string>& args, int sig, std::chrono::milliseconds delay,
                const std::vector<std::string>& extra_env = {}) {
    const fs::path out = fs::temp_directory_path() / ("goodenough_shutdown_" + std::to_string(getpid()) + ".out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = test_support::binary_command();
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The test's own settings first: the first of two equal names wins.
    std::vector<std::string> env_strings(extra_env.begin(), extra_env.end());
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ended r;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return r;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 4000; ++i) {
        std::ifstream console(out);
        const std::string text((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
        if (text.find(prompt) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(delay);
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    r.signalled = WIFSIGNALED(status);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out);
    r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(out);
    return r;
}

const std::string farewell = "Remember: you are good enough.\n";

bool ends_with_farewell(const std::string& out) {
    return out.size() >= farewell.size() && out.compare(out.size() - farewell.size(), farewell.size(), farewell) == 0;
}

struct moment {
    int sig;
    int delay_ms;
};
void PrintTo(const moment& c, std::ostream* os) { *os << "signal " << c.sig << " after " << c.delay_ms << " ms"; }

class interrupted_show : public testing::TestWithParam<moment> {};

TEST_P(interrupted_show, shuts_down_in_order_and_exits_normally) {
    const moment& m = GetParam();
    const fs::path wav = fs::temp_directory_path() / ("goodenough_shutdown_" + std::to_string(getpid()) + ".wav");
    const fs::path log = fs::temp_directory_path() / ("goodenough_shutdown_" + std::to_string(getpid()) + ".log");
    fs::remove(log);
    // With sound, so a sound thread and an open file are there to be ended;
    // the delay counts from the prompt, which the headless run answers at
    // once. The headless frames run ahead of the sound, and the shutdown
    // completes the sound of every frame shown: with the default core that
    // rendering took three quarters of these runs, with the cheapest core
    // a quarter of it, through the same sound thread and the same ending.
    const ended r = interrupt({"--headless", "--seed", "1", "--data", GOODENOUGH_DATA, "--opl", "satoh", "--wav",
                               wav.string(), "--frame-log", log.string()},
                              m.sig, std::chrono::milliseconds(m.delay_ms));
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(ends_with_farewell(r.out)) << r.out;
    // The WAV file was completed: its header matches its data.
    std::ifstream in(wav, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 44u);
    const uint32_t riff = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    EXPECT_EQ(riff + 8, bytes.size());
    fs::remove(wav);
    fs::remove(log);
}

INSTANTIATE_TEST_SUITE_P(moments, interrupted_show,
                         testing::Values(moment{SIGTERM, 0}, moment{SIGTERM, 60}, moment{SIGTERM, 250},
                                         moment{SIGINT, 30}, moment{SIGINT, 400}, moment{SIGHUP, 0},
                                         moment{SIGHUP, 120}),
                         [](const testing::TestParamInfo<moment>& info) {
                             const int sig = info.param.sig;
                             return std::string(sig == SIGTERM  ? "sigterm_"
                                                : sig == SIGINT ? "sigint_"
                                                                : "sighup_") +
                                    std::to_string(info.param.delay_ms) + "ms";
                         });

// The desktop back end on SDL's offscreen driver: a window nobody sees, the
// dummy sound driver; the show waits at its prompt for a key that never
// comes until SIGTERM ends it through the same shutdown.
// SIGHUP (the terminal closed) goes the same way as SIGTERM.
TEST(interrupted_desktop, sigterm_and_sighup_at_the_prompt_and_after_it) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        for (const bool at_prompt : {true, false}) {
            const ended r = interrupt(
                {"--data", GOODENOUGH_DATA, "--frames", "100000"}, sig, std::chrono::milliseconds(at_prompt ? 0 : 600),
                {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
            if (r.code == 1 && r.out.find("init demosystem") == std::string::npos)
                GTEST_SKIP() << "no offscreen window";
            EXPECT_FALSE(r.signalled) << sig;
            EXPECT_EQ(r.code, 0) << sig;
            EXPECT_TRUE(ends_with_farewell(r.out)) << r.out;
        }
    }
}

}  // namespace
