// --video: picture and sound in one file, read back through libavformat.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "capture/capture.h"
#include "capture/video_file.h"
#include "capture_fixture.h"
#include "music/opl_emulator.h"
#include "video_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct decoded_video {
    AVRational frame_rate{0, 0};
    std::vector<double> picture_times;            // seconds
    std::vector<std::vector<uint32_t>> pictures;  // 0x00RRGGBB
    std::vector<int16_t> sound;
    int sample_rate = 0;
    AVRational aspect{0, 1};
};

// The lossless file's pictures and sound, as 640 x 400 pixels and 16-bit samples.
decoded_video decode(const std::string& path) {
    decoded_video out;
    played_file file;
    play_file(path, file);
    EXPECT_EQ(file.picture_codec, AV_CODEC_ID_FFV1);
    EXPECT_EQ(file.width, 640);
    EXPECT_EQ(file.height, 400);
    out.frame_rate = file.frame_rate;
    out.aspect = file.aspect;
    out.sample_rate = file.sample_rate;
    out.picture_times = file.picture_times;
    for (const AVFrame* frame : file.pictures) {
        std::vector<uint32_t> pixels(picture_pixels);
        EXPECT_EQ(frame->format, AV_PIX_FMT_0RGB32);
        const int width = std::min(frame->width, 640), height = std::min(frame->height, 400);
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.data() + static_cast<size_t>(y) * 640,
                        frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                        static_cast<size_t>(width) * sizeof(uint32_t));
        keep_rgb(pixels);
        out.pictures.push_back(std::move(pixels));
    }
    // 16-bit samples come back as exact multiples of 1/32768.
    for (const float f : file.sound) out.sound.push_back(static_cast<int16_t>(std::lrint(f * 32768.0f)));
    return out;
}

// A synthetic run on the headless clock, one letter a step: 'g' a mode-13h
// frame (retrace wait, then the copy), 't' a text frame (the copy, then one
// refresh), 'i' a pass that presents nothing for a refresh. The sound of
// each refresh comes ahead of its frame in tick-sized pieces, as the
// scheduler renders it.
struct synthetic_run {
    std::vector<std::unique_ptr<vga_state>> screens;  // frame n at n - 1
    std::vector<bool> text;
    std::vector<uint64_t> slot;  // where frame n must land
    uint64_t refreshes = 0;
    std::vector<int16_t> sound;
    std::string steps;
};

synthetic_run make_run(const std::string& steps) {
    synthetic_run run;
    run.steps = steps;
    uint64_t refresh = 0;
    for (char step : steps) {
        const uint32_t n = static_cast<uint32_t>(run.screens.size() + 1);
        if (step == 'i') {
            ++refresh;
        } else if (step == 'g') {
            ++refresh;
            run.screens.push_back(graphics_screen(n));
            run.text.push_back(false);
            run.slot.push_back(refresh - 1);
        } else {
            run.screens.push_back(text_screen(n, 50));
            run.text.push_back(true);
            run.slot.push_back(refresh);
            ++refresh;
        }
    }
    run.refreshes = refresh;
    run.sound.resize(slot_first_sample(refresh, opl_native_rate));
    for (size_t i = 0; i < run.sound.size(); ++i) run.sound[i] = static_cast<int16_t>((i * 2654435761u) >> 16);
    return run;
}

// The show's mix: mode 13h, 80 x 50 text, mode 13h again.
synthetic_run show_like_run(uint32_t frames) {
    std::string steps;
    for (uint32_t n = 1; n <= frames; ++n) steps += n > frames / 3 && n <= 2 * frames / 3 ? 't' : 'g';
    return make_run(steps);
}

void play(const synthetic_run& run) {
    size_t fed = 0;
    auto sound_until = [&](uint64_t refresh) {
        const size_t until = slot_first_sample(refresh, opl_native_rate);
        for (; fed < until; fed += std::min<size_t>(89, until - fed))
            capture_audio(nullptr, run.sound.data() + fed, std::min<size_t>(89, until - fed));
    };
    uint64_t refresh = 0;
    uint32_t n = 0;
    for (char step : run.steps) {
        if (step != 't') sound_until(++refresh);
        if (step == 'i') continue;
        frame_moment moment = moment_of(++n);
        moment.refresh = refresh;
        moment.text_copy = step == 't';
        capture_frame(*run.screens[n - 1], moment);
        if (step == 't') sound_until(++refresh);
    }
}

struct container_case {
    const char* name;
    bool exact_rate;  // Matroska keeps times in whole milliseconds
};
void PrintTo(const container_case& c, std::ostream* os) { *os << c.name; }

class video_container : public testing::TestWithParam<container_case> {};

TEST_P(video_container, synthetic_run_reads_back_with_its_rate_frames_and_samples_exactly) {
    scratch_dir dir;
    // Each third holds more pictures than the writer's queue, the text third
    // (frames 21 to 40) both phases of the blink, the sound some 20 packets:
    // more frames only cost the coding of more pictures.
    const uint32_t frames = 60;
    const synthetic_run run = show_like_run(frames);
    ASSERT_EQ(run.refreshes, frames);
    capture_options options;
    options.video_path = dir / GetParam().name;
    std::string error;
    ASSERT_TRUE(capture_open(options, opl_native_rate, error)) << error;
    play(run);
    ASSERT_TRUE(capture_close(error)) << error;

    const decoded_video video = decode(options.video_path);
    if (GetParam().exact_rate) {
        EXPECT_EQ(av_cmp_q(video.frame_rate, AVRational{125875, 1796}), 0)
            << video.frame_rate.num << "/" << video.frame_rate.den;
    } else {
        EXPECT_NEAR(av_q2d(video.frame_rate), 70.086, 0.001);
    }
    EXPECT_EQ(av_cmp_q(video.aspect, AVRational{5, 6}), 0) << video.aspect.num << "/" << video.aspect.den;
    ASSERT_EQ(video.pictures.size(), frames);
    EXPECT_EQ(video.sample_rate, static_cast<int>(opl_native_rate));
    EXPECT_EQ(video.sound.size(), slot_first_sample(frames, opl_native_rate));
    EXPECT_TRUE(video.sound == run.sound) << "the sound came back changed";
    for (uint32_t k = 0; k < frames; ++k) {
        // Slot k starts k refreshes after the sound.
        const double seconds = video.picture_times[k];
        EXPECT_NEAR(seconds, k * 1796.0 / 125875.0, GetParam().exact_rate ? 1e-9 : 0.0005) << "slot " << k;
        std::vector<uint32_t> want = expected_picture(*run.screens[k], k + 1);
        keep_rgb(want);
        EXPECT_TRUE(same_pixels(video.pictures[k], want)) << "picture of frame " << k + 1 << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(containers, video_container,
                         testing::Values(container_case{"show.mov", true}, container_case{"show.nut", true},
                                         container_case{"show.mkv", false}),
                         [](const testing::TestParamInfo<container_case>& info) {
                             return std::string(info.param.name).substr(5);
                         });

TEST(video_file, frames_land_in_the_refresh_they_were_made_in) {
    const struct {
        uint32_t frame;
        uint64_t refresh;
        bool text;
        uint64_t slot;
    } cases[] = {
        {1, 1, false, 0},                // composed in refresh 0, copied after its retrace
        {47, 46, true, 46},              // copied at once
        {5814, 5816, false, 5815},       // after idle passes: the clock, not the count
        {7, refresh_unknown, false, 6},  // no clock: one refresh a frame
        {7, refresh_unknown, true, 6},
        {1, 0, false, 0},
    };
    for (const auto& c : cases) {
        frame_moment m = moment_of(c.frame);
        m.refresh = c.refresh;
        m.text_copy = c.text;
        EXPECT_EQ(frame_slot(m), c.slot) << c.frame << " at " << c.refresh;
    }
}

// A refresh without a frame keeps the picture before it on screen; the
// frames after it stay with their own sound.
TEST(video_file, refresh_without_a_frame_repeats_the_picture_before) {
    scratch_dir dir;
    const synthetic_run run = make_run("gggtitggigg");
    capture_options options;
    options.video_path = dir / "gaps.mov";
    std::string error;
    ASSERT_TRUE(capture_open(options, opl_native_rate, error)) << error;
    play(run);
    ASSERT_TRUE(capture_close(error)) << error;

    const decoded_video video = decode(options.video_path);
    ASSERT_EQ(video.pictures.size(), run.refreshes);
    EXPECT_EQ(video.sound.size(), slot_first_sample(run.refreshes, opl_native_rate));
    std::vector<int> shown(run.refreshes, -1);  // frame index in each slot
    for (size_t f = 0; f < run.slot.size(); ++f) shown[run.slot[f]] = static_cast<int>(f);
    for (size_t k = 0; k < shown.size(); ++k)
        if (shown[k] < 0) shown[k] = shown[k - 1];
    for (size_t k = 0; k < shown.size(); ++k) {
        std::vector<uint32_t> want = expected_picture(*run.screens[shown[k]], static_cast<uint32_t>(shown[k] + 1));
        keep_rgb(want);
        EXPECT_TRUE(same_pixels(video.pictures[k], want)) << "slot " << k << " should show frame " << shown[k] + 1;
    }
}

TEST(video_file, names_that_give_no_usable_container_fail_at_open_and_leave_no_file) {
    const struct {
        const char* leaf;
        const char* says;
    } cases[] = {
        {"show.unknownext", "use .mkv, .mov, .nut"},
        {"no/such/dir/show.mkv", "cannot write"},
        // A container FFmpeg knows, but not one of those offered.
        {"show.gif", "use .mkv, .mov, .nut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        scratch_dir dir;
        capture_options options;
        options.video_path = dir / c.leaf;
        std::string error;
        EXPECT_FALSE(capture_open(options, opl_native_rate, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(options.video_path));
        EXPECT_FALSE(capture_active());
    }
}

TEST(video_file, writing_that_fails_is_reported) {
    scratch_dir dir;
    // A device that takes the open but no byte, under a name that picks Matroska.
    std::filesystem::create_symlink("/dev/full", dir.path / "full.mkv");
    capture_options options;
    options.video_path = dir / "full.mkv";
    std::string error;
    // The header may still sit in the output buffer; the frames cannot.
    if (capture_open(options, opl_native_rate, error)) {
        play(show_like_run(30));
        EXPECT_FALSE(capture_close(error));
    }
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    EXPECT_NE(error.find("full.mkv"), std::string::npos) << error;
}

}  // namespace
