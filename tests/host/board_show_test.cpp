// The real binary playing its music on a board: a pseudo-terminal plays the
// board, the window runs on a virtual display. However the show ends, the
// board gets the reset first, then music-dump's writes in their order, none
// missing, and the silence last.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board_peer.h"
#include "spawn_binary.h"
#include "virtual_display.h"

namespace {

using namespace std::chrono_literals;
using test_support::board_peer;
using test_support::received_write;

// The writes `music-dump` says the music makes, in order.
std::vector<opl_reg_write> dumped_writes(const std::string& music) {
    const std::string command = test_support::binary_shell_command() + " music-dump '" + music + "'";
    std::vector<opl_reg_write> out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char line[256];
    bool header = true;
    while (std::fgets(line, sizeof line, p)) {
        if (header) {
            header = false;
            continue;
        }
        long long now = 0, due = 0;
        unsigned reg = 0, value = 0;
        if (std::sscanf(line, "%lld %lld %x %x", &now, &due, &reg, &value) == 4)
            out.push_back({static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
    }
    pclose(p);
    return out;
}

// Whether the child still runs; it is left for spawn_binary to reap.
bool running(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Types the start key until the music reaches the board (a loaded machine
// may take seconds to open the window) or the program has ended.
bool press_start_until_the_music_comes(const test_support::virtual_display& x, board_peer& peer, pid_t pid) {
    const auto limit = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < limit && running(pid)) {
        x.type("space");
        if (peer.wait_for(opl_reset_writes().size() + 1, 300ms)) return true;
    }
    return peer.writes().size() > opl_reset_writes().size();
}

enum class ending { escape, sigterm, fatal_at_start_up };

struct end_case {
    const char* name;
    ending how;
    int exit_code;
    bool music_played;
};
void PrintTo(const end_case& c, std::ostream* os) { *os << c.name; }

class board_show : public testing::TestWithParam<end_case> {};

TEST_P(board_show, the_board_gets_the_reset_the_music_in_order_and_the_silence) {
    const end_case& c = GetParam();
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const size_t reset = opl_reset_writes().size();

    // A virtual display that stops answering while the program starts on it
    // (seen among many parallel servers on a loaded machine) is the test's
    // fault, not the program's: the run is made again on a fresh display and
    // board. A program that finds no display on one that still answers fails.
    std::unique_ptr<test_support::virtual_display> display;
    std::unique_ptr<board_peer> board;
    test_support::spawn_result r;
    bool started = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        display = std::make_unique<test_support::virtual_display>();
        std::string why;
        if (!display->start(why)) GTEST_SKIP() << why;
        board = std::make_unique<board_peer>();
        ASSERT_TRUE(board->open());
        const test_support::virtual_display& x = *display;
        board_peer& peer = *board;
        setenv("DISPLAY", x.name().c_str(), 1);
        test_support::spawn_options o;
        o.args = {"--data", GOODENOUGH_DATA, "--seed", "1", "--opl", "serial:" + peer.name()};
        if (c.how == ending::escape) o.args.insert(o.args.end(), {"--frames", "120"});
        if (c.how == ending::fatal_at_start_up) o.args.insert(o.args.end(), {"--xms-kb", "0"});
        o.time_limit = 60000ms;
        started = false;
        o.while_running = [&](pid_t pid) {
            if (c.how == ending::fatal_at_start_up) return;
            started = press_start_until_the_music_comes(x, peer, pid);
            if (c.how == ending::sigterm) {
                std::this_thread::sleep_for(1500ms);
                kill(pid, SIGTERM);
            }
        };
        r = test_support::spawn_binary(o);
        if (r.code == 1 && r.err.find("no display found") != std::string::npos && !x.answers()) {
            std::printf("attempt %d: the virtual display %s stopped answering; again on a fresh one\n", attempt + 1,
                        x.name().c_str());
            continue;
        }
        break;
    }
    board_peer& peer = *board;
    ASSERT_FALSE(r.hung) << r.err;
    EXPECT_EQ(r.code, c.exit_code) << r.err;
    if (c.music_played) {
        ASSERT_TRUE(started) << "the show never started: " << r.err;
    }
    peer.wait_quiet(300ms, 5s);

    std::vector<opl_reg_write> got;
    for (const auto& w : peer.writes()) got.push_back(w.write);
    const size_t silence = opl_silence_writes({}).size();
    ASSERT_GE(got.size(), reset + silence) << r.err;
    const std::vector<opl_reg_write> reset_writes = opl_reset_writes();
    EXPECT_EQ(std::vector<opl_reg_write>(got.begin(), got.begin() + reset), reset_writes);
    const size_t played = got.size() - reset - silence;
    const std::vector<opl_reg_write> music = dumped_writes(std::string(GOODENOUGH_DATA) + "/music.dat");
    ASSERT_LE(played, music.size());
    if (c.music_played) EXPECT_GT(played, 20u) << "hardly any music reached the board";
    else EXPECT_EQ(played, 0u);
    EXPECT_EQ(std::vector<opl_reg_write>(got.begin() + reset, got.end() - silence),
              std::vector<opl_reg_write>(music.begin(), music.begin() + played));
    // The silence of the state those writes left.
    opl_register_file regs{};
    opl_apply(regs, std::vector<opl_reg_write>(music.begin(), music.begin() + played));
    EXPECT_EQ(std::vector<opl_reg_write>(got.end() - silence, got.end()), opl_silence_writes(regs));
    EXPECT_EQ(peer.skipped(), 0u);
    if (c.music_played) {
        EXPECT_NE(r.err.find("goodenough: OPL2 board: " + std::to_string(played) + " writes sent, "), std::string::npos)
            << r.err;
    }
}

// The window on a virtual display and a pseudo-terminal for the board, the
// program pointed at that display.
class board_in_the_window : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!x.start(why)) GTEST_SKIP() << why;
        ASSERT_TRUE(peer.open());
        setenv("DISPLAY", x.name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    }

    // Whether the board has had the reset, the music up to some write and
    // then the silence of the state those writes left: a pause is through.
    bool silenced(const std::vector<opl_reg_write>& music) const {
        const size_t reset = opl_reset_writes().size(), silence = opl_silence_writes({}).size();
        const std::vector<received_write> got = peer.writes();
        if (got.size() < reset + silence || got.size() - reset - silence > music.size()) return false;
        const size_t played = got.size() - reset - silence;
        std::vector<opl_reg_write> writes;
        for (size_t k = reset; k < got.size(); ++k) writes.push_back(got[k].write);
        if (!std::equal(music.begin(), music.begin() + static_cast<std::ptrdiff_t>(played), writes.begin()))
            return false;
        opl_register_file regs{};
        opl_apply(regs, std::vector<opl_reg_write>(music.begin(), music.begin() + static_cast<std::ptrdiff_t>(played)));
        const std::vector<opl_reg_write> quiet = opl_silence_writes(regs);
        return std::equal(quiet.begin(), quiet.end(), writes.begin() + static_cast<std::ptrdiff_t>(played));
    }

    // Starts the show, lets its music play for a while and presses P: the
    // count of writes the board had once the pause's silence was through.
    // That silence is waited for (a loaded machine may hold the program
    // back for longer than any quiet time), and a quiet time after it shows
    // nothing follows.
    size_t pause_once_the_music_plays(pid_t pid) {
        const std::vector<opl_reg_write> music = dumped_writes(std::string(GOODENOUGH_DATA) + "/music.dat");
        press_start_until_the_music_comes(x, peer, pid);
        std::this_thread::sleep_for(800ms);
        x.type("p");
        const auto limit = std::chrono::steady_clock::now() + 40s;
        while (!silenced(music) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
        peer.wait_quiet(400ms, 10s);
        return peer.writes().size();
    }

    test_support::virtual_display x;
    board_peer peer;
};

// P in the window: the board falls silent at once (nothing of the show's
// reaches it while paused), and P again gives it back its state before the
// music goes on where it stopped.
TEST_F(board_in_the_window, pause_silences_the_board_and_play_restores_it) {
    const size_t reset = opl_reset_writes().size(), silence = opl_silence_writes({}).size();
    test_support::spawn_options o;
    o.args = {"--data", GOODENOUGH_DATA, "--seed", "1", "--opl", "serial:" + peer.name(), "--frames", "250"};
    o.time_limit = 60000ms;
    size_t at_pause = 0, after_pause = 0;
    o.while_running = [&](pid_t pid) {
        at_pause = pause_once_the_music_plays(pid);
        std::this_thread::sleep_for(600ms);
        after_pause = peer.writes().size();
        x.type("p");
    };
    const test_support::spawn_result r = test_support::spawn_binary(o);
    ASSERT_FALSE(r.hung) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("goodenough: paused"), std::string::npos) << r.err;
    peer.wait_quiet(300ms, 5s);
    EXPECT_EQ(after_pause, at_pause) << "writes reached the board while paused";

    std::vector<opl_reg_write> got;
    for (const auto& w : peer.writes()) got.push_back(w.write);
    const std::vector<opl_reg_write> music = dumped_writes(std::string(GOODENOUGH_DATA) + "/music.dat");
    // Up to the pause: the reset, then the music.
    ASSERT_GT(at_pause, reset + silence);
    const size_t before = at_pause - reset - silence;
    ASSERT_LE(before, music.size());
    EXPECT_EQ(std::vector<opl_reg_write>(got.begin() + reset, got.begin() + at_pause - silence),
              std::vector<opl_reg_write>(music.begin(), music.begin() + before));
    opl_register_file show{};
    opl_apply(show, std::vector<opl_reg_write>(music.begin(), music.begin() + before));
    // Then the silence of that state, and on play that state again.
    EXPECT_EQ(std::vector<opl_reg_write>(got.begin() + at_pause - silence, got.begin() + at_pause),
              opl_silence_writes(show));
    opl_register_file board = show;
    opl_apply(board, opl_silence_writes(show));
    const std::vector<opl_reg_write> restore = opl_restore_writes(board, show);
    ASSERT_GE(got.size(), at_pause + restore.size() + silence);
    EXPECT_EQ(std::vector<opl_reg_write>(got.begin() + at_pause, got.begin() + at_pause + restore.size()), restore);
    // The music goes on from the write after the last one before the pause.
    const size_t resumed = at_pause + restore.size();
    const size_t after = got.size() - silence - resumed;
    ASSERT_LE(before + after, music.size());
    EXPECT_GT(after, 0u) << "no music after the pause";
    EXPECT_EQ(std::vector<opl_reg_write>(got.begin() + resumed, got.end() - silence),
              std::vector<opl_reg_write>(music.begin() + before, music.begin() + before + after));
}

// Escape while paused ends the show with the board silent: it is not given
// its notes back for the moment before the end.
TEST_F(board_in_the_window, escape_while_paused_leaves_the_board_silent) {
    const size_t reset = opl_reset_writes().size(), silence = opl_silence_writes({}).size();
    test_support::spawn_options o;
    o.args = {"--data", GOODENOUGH_DATA, "--seed", "1", "--opl", "serial:" + peer.name()};
    o.time_limit = 60000ms;
    size_t at_pause = 0;
    o.while_running = [&](pid_t pid) {
        at_pause = pause_once_the_music_plays(pid);
        x.type("Escape");
    };
    const test_support::spawn_result r = test_support::spawn_binary(o);
    ASSERT_FALSE(r.hung) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    peer.wait_quiet(300ms, 5s);
    std::vector<opl_reg_write> got;
    for (const auto& w : peer.writes()) got.push_back(w.write);
    ASSERT_GT(at_pause, reset + silence);
    EXPECT_EQ(got.size(), at_pause) << "the board got more after its silence";
    const std::vector<opl_reg_write> music = dumped_writes(std::string(GOODENOUGH_DATA) + "/music.dat");
    const size_t played = at_pause - reset - silence;
    ASSERT_LE(played, music.size());
    opl_register_file show{};
    opl_apply(show, std::vector<opl_reg_write>(music.begin(), music.begin() + played));
    EXPECT_EQ(std::vector<opl_reg_write>(got.begin() + reset, got.begin() + at_pause - silence),
              std::vector<opl_reg_write>(music.begin(), music.begin() + played));
    EXPECT_EQ(std::vector<opl_reg_write>(got.begin() + at_pause - silence, got.begin() + at_pause),
              opl_silence_writes(show));
}

// The board unplugged during the show: one line, and the show plays on to
// its end (Escape after --frames), exit code 0.
TEST_F(board_in_the_window, a_board_that_goes_away_is_said_once_and_the_show_plays_on) {
    test_support::spawn_options o;
    o.args = {"--data", GOODENOUGH_DATA, "--seed", "1", "--opl", "serial:" + peer.name(), "--frames", "200"};
    o.time_limit = 60000ms;
    o.while_running = [&](pid_t pid) {
        press_start_until_the_music_comes(x, peer, pid);
        std::this_thread::sleep_for(500ms);
        peer.hang_up();
    };
    const test_support::spawn_result r = test_support::spawn_binary(o);
    ASSERT_FALSE(r.hung) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string line = "goodenough: the OPL2 board on " + peer.name() + " went away (";
    ASSERT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << r.err;
    EXPECT_NE(r.out.find("Remember: you are good enough."), std::string::npos) << "the show did not play on";
}

INSTANTIATE_TEST_SUITE_P(ends, board_show,
                         testing::Values(end_case{"escape", ending::escape, 0, true},
                                         end_case{"sigterm", ending::sigterm, 0, true},
                                         end_case{"fatal_at_start_up", ending::fatal_at_start_up, 1, false}),
                         [](const testing::TestParamInfo<end_case>& info) { return std::string(info.param.name); });

}  // namespace
