// The whole show, played headless from the default start with seed 1, once
// with the IMF soundtrack (560 Hz ticks) and once with its DRO twin (1000 Hz):
// every frame against the kept frame log, the scene order, each scene's
// length in ticks, and the length of the show.
#include <gtest/gtest.h>

#include "run_binary.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct frame_line {
    uint32_t frame;
    int32_t ticks;
    int scene;
    std::string mode, hash;
    std::string text;
};

std::vector<frame_line> read_log(const fs::path& path) {
    std::vector<frame_line> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        frame_line l;
        std::istringstream fields(text);
        fields >> l.frame >> l.ticks >> l.scene >> l.mode >> l.hash;
        l.text = text;
        lines.push_back(l);
    }
    return lines;
}

// A data directory whose music.dat is the given file; the rest are links to
// the built data.
fs::path data_with_music(const std::string& name, const std::string& music) {
    const fs::path dir = fs::temp_directory_path() / ("goodenough_golden_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(GOODENOUGH_DATA)) {
        const std::string file = entry.path().filename().string();
        if (file == "music.dat") continue;
        fs::create_symlink(entry.path(), dir / file);
    }
    fs::create_symlink(fs::path(GOODENOUGH_DATA) / music, dir / "music.dat");
    return dir;
}

int play(const fs::path& dir, const fs::path& log, std::string& out) {
    const test_support::run_result r =
        test_support::run_binary(dir, "--headless --seed 1 --frame-log '" + log.string() + "'");
    out = r.out + r.err;
    return r.code;
}

// Each scene's shift and the scene-time test that ends it, in show order.
struct scene_rule {
    int scene;
    int shift;
    int32_t last_unit;  // the scene ends in the first frame with t > last_unit
    int late_frames;    // frames the end test lags behind (scene 6 tests the previous frame's time)
};
const std::vector<scene_rule> show_order = {
    {2, 4, 1000, 0}, {0, 5, 950, 0}, {1, 5, 550, 0},  {3, 4, 1400, 0}, {4, 4, 900, 0},
    {5, 3, 1600, 0}, {8, 4, 700, 0}, {6, 3, 3900, 1}, {7, 4, 1500, 0},
};

struct variant {
    const char* name;
    const char* music;
    int32_t rate;
    double seconds;  // the designed length of the show
};
void PrintTo(const variant& c, std::ostream* os) { *os << c.name; }

class golden_show : public testing::TestWithParam<variant> {};

TEST_P(golden_show, plays_frame_for_frame_as_kept) {
    const variant& v = GetParam();
    const fs::path dir = data_with_music(v.name, v.music);
    const fs::path log = dir / "frames.log";
    std::string out;
    ASSERT_EQ(play(dir, log, out), 0) << out;
    ASSERT_NE(out.find("Remember: you are good enough.\n"), std::string::npos) << out;
    const std::vector<frame_line> got = read_log(log);
    ASSERT_FALSE(got.empty());

    // Scene order and lengths: a scene lasts from its first frame to the
    // first frame of the next one; its end test passes between last_unit + 1
    // units (less the short first unit) and that plus one frame.
    std::vector<std::pair<int, int32_t>> starts;  // scene, ticks of its first frame
    for (const frame_line& l : got)
        if (starts.empty() || starts.back().first != l.scene) starts.emplace_back(l.scene, l.ticks);
    ASSERT_EQ(starts.size(), show_order.size());
    const int32_t frame_ticks = (v.rate * 359200 + 25174999) / 25175000;  // ticks in one refresh, rounded up
    for (size_t i = 0; i < show_order.size(); ++i) {
        const scene_rule& rule = show_order[i];
        EXPECT_EQ(starts[i].first, rule.scene) << "position " << i;
        const int32_t end = i + 1 < starts.size() ? starts[i + 1].second : got.back().ticks;
        const int32_t length = end - starts[i].second;
        const int32_t unit = 1 << rule.shift;
        const int32_t designed = (rule.last_unit + 1) * unit;
        EXPECT_GE(length, designed - unit - frame_ticks) << "scene " << rule.scene;
        EXPECT_LE(length, designed + (2 + rule.late_frames) * frame_ticks) << "scene " << rule.scene;
    }
    const double seconds = static_cast<double>(got.back().ticks) / v.rate;
    EXPECT_NEAR(seconds, v.seconds, 2.0);

    // Every frame as kept.
    const std::vector<frame_line> kept = read_log(fs::path(GOLDEN_DIR) / (std::string(v.name) + ".log"));
    for (size_t i = 0; i < std::min(kept.size(), got.size()); ++i) {
        if (kept[i].text != got[i].text) {
            FAIL() << "first differing frame " << got[i].frame << " in scene " << got[i].scene << " at "
                   << static_cast<double>(got[i].ticks) / v.rate << " s (ticks " << got[i].ticks
                   << ")\n kept: " << kept[i].text << "\n  got: " << got[i].text
                   << "\n(a deliberate change? scripts/regen-golden rewrites the kept logs)";
        }
    }
    EXPECT_EQ(got.size(), kept.size()) << "frame count differs";
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(music, golden_show,
                         testing::Values(variant{"imf", "music.dat", 560, 322.0},
                                         variant{"dro", "music.dro", 1000, 180.0}),
                         [](const testing::TestParamInfo<variant>& info) { return std::string(info.param.name); });

}  // namespace
