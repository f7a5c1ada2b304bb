// Two whole shows in one process, with show_reset() between them: both must
// present the frames of the kept log, frame for frame. A value that one show
// leaves behind and the reset misses (a scene's counter, the tick clock, the
// music schedule, the card, the simulated driver) changes the second log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/headless.h"
#include "imfplay/frame_observer.h"
#include "imfplay/show_reset.h"
#include "imfplay/startup.h"
#include "platform/backend.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct show_result {
    int code = -1;
    std::string console;
    std::string log;
};

// The default start with seed 1, headless, from the built data.
show_result play_show(const fs::path& log) {
    show_result r;
    headless_host host;
    set_platform_backends(host.backends());
    frame_observer_config observer;
    observer.frame_log_path = log.string();
    observer.display_host = &host;
    if (!frame_observer_open(observer)) return r;
    demo_options demo;
    demo.seed_given = true;
    demo.seed = 1;
    testing::internal::CaptureStdout();
    r.code = demo_main(demo);
    std::fflush(stdout);
    r.console = testing::internal::GetCapturedStdout();
    host.stop();
    set_platform_backends(platform_backends{});
    std::string error;
    if (!frame_observer_finish(error)) r.console += error;
    r.log = read_text(log);
    return r;
}

TEST(two_shows, the_second_show_in_one_process_presents_the_frames_of_the_first) {
    const fs::path scratch = fs::temp_directory_path() / ("goodenough_two_shows_" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const fs::path old_dir = fs::current_path();
    fs::current_path(GOODENOUGH_DATA);

    show_reset();
    const show_result first = play_show(scratch / "first.log");
    show_reset();
    const show_result second = play_show(scratch / "second.log");
    show_reset();
    fs::current_path(old_dir);
    fs::remove_all(scratch);

    ASSERT_EQ(first.code, 0) << first.console;
    ASSERT_EQ(second.code, 0) << second.console;
    EXPECT_EQ(second.console, first.console);
    const std::string kept = read_text(fs::path(GOLDEN_DIR) / "imf.log");
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(first.log == kept) << "the first show differs from the kept log";
    EXPECT_TRUE(second.log == kept) << "the second show differs from the kept log";
}

}  // namespace
