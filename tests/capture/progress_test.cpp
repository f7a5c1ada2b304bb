// The progress line: in place on a terminal, nothing at all elsewhere.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "capture/progress.h"
#include "capture_fixture.h"

namespace {

TEST(progress_line, text_shows_scene_frame_and_show_time_from_the_ticks) {
    const struct {
        int16_t scene;
        uint32_t frame;
        int32_t ticks, rate;
        const char* text;
    } cases[] = {
        {2, 1, 0, 560, "scene 2  frame 1  show time 0:00.00"},
        {6, 14250, 114030, 560, "scene 6  frame 14250  show time 3:23.62"},  // 203.625 s, truncated
        {7, 22000, 61005, 1000, "scene 7  frame 22000  show time 1:01.00"},
        {0, 5, 560 * 3600, 560, "scene 0  frame 5  show time 60:00.00"},
        {2, 0, 100, 0, "scene 2  frame 0  show time 0:00.00"},  // before the clock has a rate
    };
    for (const auto& c : cases) EXPECT_EQ(progress_text(c.scene, c.frame, c.ticks, c.rate), c.text);
}

TEST(progress_line, time_left_follows_the_show_time_rounded_up_to_whole_seconds) {
    const struct {
        double left;
        const char* text;
    } cases[] = {
        {0, "scene 3  frame 9  show time 0:00.12  0:00 left"},
        {0.2, "scene 3  frame 9  show time 0:00.12  0:01 left"},
        {65, "scene 3  frame 9  show time 0:00.12  1:05 left"},
        {3599, "scene 3  frame 9  show time 0:00.12  59:59 left"},
        {3599.5, "scene 3  frame 9  show time 0:00.12  1:00:00 left"},
        {3601, "scene 3  frame 9  show time 0:00.12  1:00:01 left"},
        {-1, "scene 3  frame 9  show time 0:00.12"},
    };
    for (const auto& c : cases) EXPECT_EQ(progress_text(3, 9, 70, 560, c.left), c.text) << c.left;
}

TEST(progress_line, time_left_comes_from_the_share_of_the_goal_done) {
    const struct {
        progress_goal goal;
        uint32_t frame;
        int32_t ticks;
        double elapsed, left;
    } cases[] = {
        {{1000, 0}, 250, 0, 10, 30},  // a quarter of --frames in 10 s
        {{0, show_length_ticks}, 0, show_length_ticks / 2, 8, 8},
        {{100, show_length_ticks}, 50, show_length_ticks / 10, 4, 4},  // the nearer end counts
        {{1000, 0}, 1000, 0, 20, 0},
        {{0, 0}, 500, 4000, 10, -1},   // from a later scene, without --frames
        {{1000, 0}, 0, 0, 10, -1},     // nothing done yet
        {{1000, 0}, 10, 80, 0.2, -1},  // too early to tell
    };
    for (const auto& c : cases)
        EXPECT_NEAR(progress_time_left(c.goal, c.frame, c.ticks, c.elapsed), c.left, 1e-9)
            << c.goal.frames << " " << c.goal.ticks << " " << c.frame << " " << c.ticks;
}

TEST(progress_line, silent_when_the_stream_is_not_a_terminal) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    progress_line line;
    progress_begin(line, file);
    EXPECT_FALSE(line.terminal);
    for (uint32_t n = 1; n <= 50; ++n) progress_update(line, 2, n, static_cast<int32_t>(n * 8), 560);
    progress_end(line);
    std::fflush(file);
    EXPECT_EQ(std::ftell(file), 0L);
    std::fclose(file);
}

std::string drain(int master) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

TEST(progress_line, on_a_terminal_rewrites_in_place_and_ends_with_a_newline) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // Raw, so the terminal passes carriage returns and newlines as written.
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::FILE* terminal = fdopen(slave, "w");
    ASSERT_NE(terminal, nullptr);

    progress_line line;
    progress_begin(line, terminal);
    ASSERT_TRUE(line.terminal);
    progress_update(line, 2, 1234, 123456, 560);  // 220.457 s
    // Within the same tenth of a second: remembered, not drawn.
    progress_update(line, 0, 1235, 123464, 560);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string shown = drain(master);
    EXPECT_EQ(shown, "\rscene 2  frame 1234  show time 3:40.45\r");
    // A shorter line blanks what the longer one left; the end shows the
    // latest values and moves to a new line, once.
    progress_update(line, 1, 9, 64, 560);
    progress_end(line);
    progress_end(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    shown = drain(master);
    EXPECT_EQ(shown, "\rscene 1  frame 9  show time 0:00.11   \n");
    std::fclose(terminal);
    close(master);
}

}  // namespace
