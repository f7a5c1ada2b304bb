// The real binary in a window on a virtual X display (Xvfb), as a user
// runs it: its sound through SDL's disk driver into a file, the start key
// typed with xdotool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "spawn_binary.h"
#include "virtual_display.h"

namespace fs = std::filesystem;

namespace {

using test_support::on_path;
using test_support::virtual_display;

std::vector<int16_t> read_samples(const fs::path& path, size_t skip_bytes) {
    const std::string bytes = test_support::slurp(path);
    std::vector<int16_t> samples;
    for (size_t i = skip_bytes; i + 1 < bytes.size(); i += 2)
        samples.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return samples;
}

size_t first_sound(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0) return i;
    return samples.size();
}

// The ticks of each line of a frame log.
std::vector<int64_t> logged_ticks(const fs::path& log) {
    std::ifstream in(log);
    std::vector<int64_t> ticks;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int64_t frame = 0, t = 0;
        if (fields >> frame >> t) ticks.push_back(t);
    }
    return ticks;
}

// A data directory whose music.dat is the given one of the built files.
fs::path data_with_music(const std::string& music) {
    const fs::path dir = fs::temp_directory_path() / ("goodenough_window_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(GOODENOUGH_DATA)) {
        if (entry.path().filename() == "music.dat") continue;
        fs::create_symlink(entry.path(), dir / entry.path().filename());
    }
    fs::create_symlink(fs::path(GOODENOUGH_DATA) / music, dir / "music.dat");
    return dir;
}

struct window_case {
    const char* name;
    const char* music;
    int rate;
    const char* first;  // the show's argument
    int audio_buffer;
};
void PrintTo(const window_case& c, std::ostream* os) { *os << c.name; }

class window : public testing::TestWithParam<window_case> {};

// A short show in the window: the device plays the headless WAV's samples,
// one for one, after its lead-in; and the picture's clock moves by the
// ideal rate / 70.086 ticks, plus or minus one, from each frame to the next
// (a frame that a busy machine showed a refresh late counts by the
// refreshes it took).
TEST_P(window, sound_is_the_headless_sound_and_the_clock_moves_evenly) {
    const window_case& c = GetParam();
    virtual_display x("1280x1024x24");
    std::string why;
    if (!x.start(why)) GTEST_SKIP() << why;
    if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps test installs it)";

    const fs::path dir = data_with_music(c.music);
    const fs::path raw = dir / "device.raw", log = dir / "window.log", wav = dir / "headless.wav",
                   headless_log = dir / "headless.log";
    setenv("DISPLAY", x.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    const std::string frames = "150";

    test_support::spawn_options run;
    run.dir = dir;
    run.args = {"--seed",      "1",          "--frames",       frames,
                "--frame-log", log.string(), "--audio-buffer", std::to_string(c.audio_buffer),
                c.first};
    run.time_limit = std::chrono::milliseconds(60000);
    run.while_running = [&](pid_t) {
        // The start key, a second after the window is there, as a user
        // would press it (xdotool's wait for a window is bounded: a program
        // that ended before showing one would keep it waiting for ever).
        const std::string key = "DISPLAY=" + x.name() +
                                " timeout 30 xdotool search --sync --name '^goodenough$' sleep 1 windowfocus --sync "
                                "key Return >/dev/null 2>&1";
        for (int tries = 0; tries < 3 && std::system(key.c_str()) != 0; ++tries) {
        }
    };
    const test_support::spawn_result shown = test_support::spawn_binary(run);
    ASSERT_EQ(shown.code, 0) << shown.err;

    const test_support::run_result headless =
        test_support::run_binary(dir, std::string("--headless --seed 1 --frames ") + frames + " --wav '" +
                                          wav.string() + "' --frame-log '" + headless_log.string() + "' " + c.first);
    ASSERT_EQ(headless.code, 0) << headless.err;

    const std::vector<int64_t> ticks = logged_ticks(log), headless_ticks = logged_ticks(headless_log);
    ASSERT_GE(ticks.size(), 100u);
    ASSERT_FALSE(headless_ticks.empty());
    // The shows end on Escape at slightly different ticks and then silence
    // the chip: the sound is compared up to the sample of the earlier end.
    const int64_t last_tick = std::min(ticks.back(), headless_ticks.back());
    const size_t compared = static_cast<size_t>((last_tick * 49716 + c.rate - 1) / c.rate);

    const std::vector<int16_t> device = read_samples(raw, 0), reference = read_samples(wav, 44);
    const size_t d0 = first_sound(device), r0 = first_sound(reference);
    ASSERT_LT(r0, reference.size());
    ASSERT_LT(d0, device.size());
    ASSERT_GE(d0, r0);
    const size_t overlap = std::min({device.size() - (d0 - r0), reference.size(), compared});
    EXPECT_GT(overlap, 49716u * 3 / 2) << "too little sound to compare";
    size_t differ = 0, first_difference = overlap;
    for (size_t i = 0; i < overlap; ++i)
        if (device[i + d0 - r0] != reference[i] && differ++ == 0) first_difference = i;
    EXPECT_EQ(differ, 0u) << "first at headless sample " << first_difference;

    const double ideal = c.rate * 1796.0 / 125875.0;
    size_t even = 0;
    for (size_t i = 1; i < ticks.size(); ++i) {
        const double step = static_cast<double>(ticks[i] - ticks[i - 1]);
        const double refreshes = std::max(1.0, std::round(step / ideal));
        if (std::fabs(step - refreshes * ideal) <= 1.0) ++even;
    }
    EXPECT_GE(static_cast<double>(even), 0.97 * static_cast<double>(ticks.size() - 1))
        << even << " of " << ticks.size() - 1 << " frames";
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(shows, window,
                         testing::Values(window_case{"imf_buffer512", "music.dat", 560, "2", 512},
                                         window_case{"imf_buffer4096", "music.dat", 560, "7", 4096},
                                         window_case{"dro_buffer256", "music.dro", 1000, "5", 256}),
                         [](const testing::TestParamInfo<window_case>& info) { return info.param.name; });

// Without any display the program says so in one line, points to the
// headless mode and ends at once instead of waiting at a prompt nobody sees.
TEST(windowless_start, says_there_is_no_display_and_ends) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    test_support::spawn_options o;
    o.dir = GOODENOUGH_DATA;
    o.time_limit = std::chrono::milliseconds(15000);
    const test_support::spawn_result r = test_support::spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
}

// Output of a shell command (empty when it fails).
std::string command_output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

struct size_case {
    const char* name;
    const char* renderer;  // SDL_RENDER_DRIVER
    std::vector<std::string> args;
};
void PrintTo(const size_case& c, std::ostream* os) { *os << c.name; }

class window_size : public testing::TestWithParam<size_case> {};

// On a real X server the window tells the window manager its 320 x 240
// minimum, also after a GL renderer has made the window anew, and its icon;
// a scale too large for the screen opens a window that fits it.
TEST_P(window_size, keeps_its_minimum_and_fits_the_screen) {
    const size_case& c = GetParam();
    virtual_display x("1280x1024x24");
    std::string why;
    if (!x.start(why)) GTEST_SKIP() << why;
    for (const char* tool : {"xdotool", "xprop", "xwininfo"})
        if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps test installs it)";
    setenv("DISPLAY", x.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", c.renderer, 1);
    test_support::spawn_options o;
    o.dir = GOODENOUGH_DATA;
    o.args = c.args;
    o.time_limit = std::chrono::milliseconds(60000);
    std::string hints, geometry, icon;
    o.while_running = [&](pid_t pid) {
        const std::string on = "DISPLAY=" + x.name() + " ";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the renderer made, the log shown
        // A loaded machine may take longer to make the window anew: its
        // properties are asked again until they are all there, for 30 s at
        // most, from the window that has the name then.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            const std::string id =
                command_output(on + "timeout 30 xdotool search --sync --name '^goodenough$' 2>/dev/null");
            const std::string window = id.substr(0, id.find('\n'));
            hints = command_output(on + "xprop -id " + window + " WM_NORMAL_HINTS 2>&1");
            icon = command_output(on + "xprop -notype -id " + window + " _NET_WM_ICON 2>&1 | head -c 300");
            geometry = command_output(on + "xwininfo -id " + window + " 2>&1");
            if (hints.find("minimum size: 320 by 240") != std::string::npos &&
                icon.find("64 x 64") != std::string::npos &&
                geometry.find("Map State: IsViewable") != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (std::chrono::steady_clock::now() < limit);
        kill(pid, SIGTERM);  // at the prompt: the start-up ends at once
    };
    const test_support::spawn_result r = test_support::spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_NE(hints.find("minimum size: 320 by 240"), std::string::npos) << hints;
    // The icon built into the program, 64 x 64.
    EXPECT_NE(icon.find("64 x 64"), std::string::npos) << icon;
    auto field = [&](const std::string& name) {
        const size_t at = geometry.find(name);
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size());
    };
    const int w = field("Width:"), h = field("Height:");
    EXPECT_GT(w, 0) << geometry;
    EXPECT_LE(w, 1280);
    EXPECT_LE(h, 1024);
    EXPECT_EQ(w * 3, h * 4) << w << "x" << h;
    unsetenv("SDL_RENDER_DRIVER");
}

INSTANTIATE_TEST_SUITE_P(renderers, window_size,
                         testing::Values(size_case{"opengl_scale16", "opengl", {"--scale", "16"}},
                                         size_case{"software_default", "software", {}}),
                         [](const testing::TestParamInfo<size_case>& info) { return info.param.name; });

}  // namespace
