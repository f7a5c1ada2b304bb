// --video for sharing: .mp4 and .webm, the picture scaled to 4:3, fixed
// frame rates, and the file checks; read back through libavformat.

extern "C" {
#include <libavutil/frame.h>
}

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <functional>

#include "capture/capture.h"
#include "capture/frame_recorder.h"
#include "capture/video_file.h"
#include "capture_fixture.h"
#include "music/opl_emulator.h"
#include "run_binary.h"
#include "video_reader.h"

namespace {

constexpr double refresh_seconds = 1796.0 / 125875.0;

// A screen of one colour (palette entry 1 everywhere).
std::unique_ptr<vga_state> flat_screen(uint8_t r6, uint8_t g6, uint8_t b6) {
    auto s = std::make_unique<vga_state>();
    s->mode = 0x13;
    s->dac[3] = r6;
    s->dac[4] = g6;
    s->dac[5] = b6;
    std::fill(std::begin(s->graphics), std::end(s->graphics), uint8_t{1});
    return s;
}

double mean_luma(const AVFrame* f) {
    double sum = 0;
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) sum += f->data[0][y * f->linesize[0] + x];
    return sum / (double(f->width) * f->height);
}

// The show on the headless clock for `slots` refreshes, one mode-13h frame
// each, with the chip's sound in tick-sized pieces before each frame.
void play_slots(size_t slots, const std::function<const vga_state&(size_t)>& screen_of,
                const std::vector<int16_t>& sound) {
    size_t fed = 0;
    for (size_t k = 0; k < slots; ++k) {
        const size_t until = std::min(sound.size(), static_cast<size_t>(slot_first_sample(k + 1, opl_native_rate)));
        for (; fed < until; fed += std::min<size_t>(89, until - fed))
            capture_audio(nullptr, sound.data() + fed, std::min<size_t>(89, until - fed));
        frame_moment moment = moment_of(static_cast<uint32_t>(k + 1));
        moment.refresh = k + 1;
        capture_frame(screen_of(k), moment);
    }
}

struct share_case {
    const char* leaf;
    int fps;              // 0: the show's own rate
    const char* demuxer;  // as libavformat names what it read
    AVCodecID picture, sound;
};

void PrintTo(const share_case& c, std::ostream* os) { *os << c.leaf << "@" << c.fps; }

class shared_video : public testing::TestWithParam<share_case> {};

// Dark and silent until slot `onset`, then a bright picture and a tone: the
// two must come out together, within one frame of the file.
TEST_P(shared_video, reads_back_as_asked_with_the_sound_in_step) {
    const share_case& c = GetParam();
    scratch_dir dir;
    const size_t slots = 210, onset = 97;  // three seconds; the onset off any whole second
    std::vector<int16_t> sound(slot_first_sample(slots, opl_native_rate), 0);
    for (size_t i = slot_first_sample(onset, opl_native_rate); i < sound.size(); ++i)
        sound[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * double(i) / opl_native_rate));
    const auto dark = flat_screen(2, 2, 2), bright = flat_screen(60, 60, 60);

    capture_options options;
    options.video_path = dir / c.leaf;
    options.video.height = 240;
    options.video.fps = c.fps;
    std::string error;
    ASSERT_TRUE(capture_open(options, opl_native_rate, error)) << error;
    play_slots(
        slots, [&](size_t k) -> const vga_state& { return k < onset ? *dark : *bright; }, sound);
    ASSERT_TRUE(capture_close(error)) << error;

    played_file file;
    play_file(options.video_path, file);
    EXPECT_NE(file.demuxer.find(c.demuxer), std::string::npos) << file.demuxer;
    EXPECT_EQ(file.picture_codec, c.picture);
    EXPECT_EQ(file.sound_codec, c.sound);
    EXPECT_EQ(file.width, 320);
    EXPECT_EQ(file.height, 240);
    EXPECT_EQ(av_cmp_q(file.aspect, AVRational{1, 1}), 0) << file.aspect.num << "/" << file.aspect.den;
    EXPECT_EQ(file.primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(file.transfer, AVCOL_TRC_BT709);
    EXPECT_EQ(file.matrix, AVCOL_SPC_BT709);
    EXPECT_EQ(file.range, AVCOL_RANGE_MPEG);
    const double rate = c.fps ? c.fps : 125875.0 / 1796.0;
    EXPECT_NEAR(av_q2d(file.frame_rate), rate, 0.01);
    const double seconds = slots * refresh_seconds;
    // Every instant of the run has its frame, and nothing after it.
    ASSERT_EQ(file.pictures.size(), static_cast<size_t>(std::ceil(seconds * rate - 1e-9)));
    EXPECT_NEAR(file.duration, seconds, 1.5 / rate + 0.03);  // the sound's last packet may run over
    EXPECT_EQ(file.sample_rate, 48000);
    ASSERT_GT(file.sound.size(), static_cast<size_t>(48000 * (seconds - 0.1)));

    // The picture: the first bright frame.
    double picture_onset = -1;
    for (size_t j = 0; j < file.pictures.size(); ++j)
        if (mean_luma(file.pictures[j]) > 128) {
            picture_onset = file.picture_times[j];
            break;
        }
    // The sound: the first sample well above the codec's noise.
    double sound_onset = -1;
    for (size_t i = 0; i < file.sound.size(); ++i)
        if (std::fabs(file.sound[i]) > 0.1) {
            sound_onset = file.sound_start + double(i) / file.sample_rate;
            break;
        }
    ASSERT_GE(picture_onset, 0);
    ASSERT_GE(sound_onset, 0);
    EXPECT_NEAR(sound_onset, onset * refresh_seconds, 1.0 / rate) << "the sound is not where the show put it";
    EXPECT_NEAR(picture_onset, sound_onset, 1.0 / rate) << "picture and sound are out of step";
}

INSTANTIATE_TEST_SUITE_P(formats, shared_video,
                         testing::Values(share_case{"share.mp4", 0, "mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
                                         share_case{"share.mp4", 60, "mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
                                         share_case{"share.webm", 0, "webm", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS},
                                         share_case{"share.webm", 30, "webm", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS}),
                         [](const testing::TestParamInfo<share_case>& info) {
                             return std::string(info.param.leaf).substr(6) + "_" +
                                    (info.param.fps ? std::to_string(info.param.fps) : std::string("native"));
                         });

// At a fixed rate each output frame is the picture on screen at its instant:
// exactly one of the show's pictures, never a mix. FFV1 keeps every value.
TEST(video_rate, each_frame_is_the_picture_on_screen_at_its_instant) {
    for (const int fps : {30, 50, 60}) {
        SCOPED_TRACE(fps);
        scratch_dir dir;
        // Over half a second: at each rate the steps between the slots taken
        // go through their whole pattern (2 and 3 slots at 30, 1 and 2 at 50
        // and 60) several times; more slots only cost the coding of more
        // frames.
        const size_t slots = 40;
        std::vector<std::unique_ptr<vga_state>> screens;
        for (size_t k = 0; k < slots; ++k) screens.push_back(graphics_screen(static_cast<uint32_t>(k + 1)));
        capture_options options;
        options.video_path = dir / "rate.nut";
        options.video.fps = fps;
        std::string error;
        ASSERT_TRUE(capture_open(options, opl_native_rate, error)) << error;
        play_slots(
            slots, [&](size_t k) -> const vga_state& { return *screens[k]; },
            std::vector<int16_t>(slot_first_sample(slots, opl_native_rate), 0));
        ASSERT_TRUE(capture_close(error)) << error;

        played_file file;
        play_file(options.video_path, file);
        EXPECT_EQ(av_cmp_q(file.frame_rate, AVRational{fps, 1}), 0);
        const double seconds = slots * refresh_seconds;
        ASSERT_EQ(file.pictures.size(), static_cast<size_t>(std::ceil(seconds * fps)));
        for (size_t j = 0; j < file.pictures.size(); ++j) {
            // The slot whose refresh holds the instant j / fps, counted by hand.
            size_t k = 0;
            while ((k + 1) * refresh_seconds <= double(j) / fps + 1e-12) ++k;
            EXPECT_NEAR(file.picture_times[j], double(j) / fps, 1e-9);
            const std::vector<uint32_t> want = expected_picture(*screens[k], static_cast<uint32_t>(k + 1));
            const AVFrame* f = file.pictures[j];
            ASSERT_EQ(f->format, AV_PIX_FMT_0RGB32);
            EXPECT_TRUE(same_rgb(f, want)) << "output frame " << j << " is not the picture of slot " << k;
        }
    }
}

// Scaled pictures keep square-edged pixels: a screen of vertical stripes of
// two colours, one VGA pixel wide each, comes out with runs of the two colours
// and at most one mixed pixel between runs, at every size asked.
TEST(video_scale, pixels_keep_sharp_edges_at_every_size) {
    auto stripes = std::make_unique<vga_state>();
    stripes->mode = 0x13;
    stripes->dac[0] = 0, stripes->dac[1] = 0, stripes->dac[2] = 0;
    stripes->dac[3] = 63, stripes->dac[4] = 63, stripes->dac[5] = 63;
    for (int i = 0; i < vga_frame_bytes; ++i) stripes->graphics[i] = static_cast<uint8_t>((i % vga_width / 3) & 1);
    std::vector<uint32_t> pixels(picture_pixels);
    render_picture(*stripes, frame_scanout_phase(1), pixels.data());

    for (const int height : {360, 480, 720, 1080, 1440, 2160}) {
        SCOPED_TRACE(height);
        const video_size size = video_output_size(video_h264, video_settings{height, 0});
        EXPECT_EQ(size.height, height);
        EXPECT_EQ(size.width, height * 4 / 3);
        video_scaler scaler;
        ASSERT_TRUE(video_scaler_open(scaler, size, AV_PIX_FMT_0RGB32, false));
        AVFrame* out = av_frame_alloc();
        out->format = AV_PIX_FMT_0RGB32;
        out->width = size.width;
        out->height = size.height;
        ASSERT_EQ(av_frame_get_buffer(out, 0), 0);
        ASSERT_TRUE(video_scale(scaler, pixels.data(), out));
        const auto* row = reinterpret_cast<const uint32_t*>(out->data[0] + (size.height / 2) * out->linesize[0]);
        int mixed_run = 0, worst = 0, runs = 0;
        uint32_t last = 0x1;
        for (int x = 0; x < size.width; ++x) {
            const uint32_t p = row[x] & 0xFFFFFF;
            if (p == 0 || p == 0xFFFFFF) {
                if (p != last) ++runs;
                last = p;
                mixed_run = 0;
            } else {
                worst = std::max(worst, ++mixed_run);
            }
        }
        EXPECT_LE(worst, 1) << "an edge is smeared over " << worst << " pixels";
        EXPECT_EQ(runs, 320 / 3 + 1) << "stripes were lost or doubled";
        // The picture's whole width and height are used: 4:3, nothing cropped.
        av_frame_free(&out);
        video_scaler_close(scaler);
    }
}

struct refused_name {
    const char* leaf;
    const char* says;
};
void PrintTo(const refused_name& c, std::ostream* os) { *os << c.leaf; }

class video_names : public testing::TestWithParam<refused_name> {};

TEST_P(video_names, only_the_listed_containers_are_taken_and_nothing_is_left_behind) {
    scratch_dir dir;
    capture_options options;
    options.video_path = dir / GetParam().leaf;
    std::string error;
    EXPECT_FALSE(capture_open(options, opl_native_rate, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_FALSE(capture_active());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "a file was left in the directory";
}

const char* const the_list = "use .mkv, .mov, .nut (FFV1 and PCM), .mp4 (H.264 and AAC), .webm (VP9 and Opus)";

INSTANTIATE_TEST_SUITE_P(refused, video_names,
                         testing::Values(refused_name{"v%03d.png", the_list}, refused_name{"show.avi", the_list},
                                         refused_name{"show.gif", the_list}, refused_name{"show", the_list},
                                         refused_name{"show.mp4.part", the_list},
                                         refused_name{"no/such/dir/show.mp4", "cannot write"}),
                         [](const testing::TestParamInfo<refused_name>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.leaf)) name += std::isalnum(ch) ? ch : '_';
                             return name;
                         });

// While the capture runs the bytes go under a hidden name; the file takes its
// name only once complete. A file size limit (a full disk alike) makes the
// writes fail: the failure names the file, and no part of it is left.
TEST(video_file_checks, a_failed_capture_leaves_no_file_and_a_complete_one_takes_its_name) {
    for (const char* leaf : {"cut.mp4", "cut.mkv", "cut.webm"}) {
        SCOPED_TRACE(leaf);
        scratch_dir dir;
        const std::string path = dir / leaf;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            capture_options options;
            options.video_path = path;
            options.video.height = 480;
            std::string error;
            if (!capture_open(options, opl_native_rate, error)) _exit(10);
            if (std::filesystem::exists(path)) _exit(11);  // the final name must wait
            std::vector<std::unique_ptr<vga_state>> screens;
            for (uint32_t k = 0; k < 140; ++k) screens.push_back(graphics_screen(k + 1));
            play_slots(
                140, [&](size_t k) -> const vga_state& { return *screens[k]; },
                std::vector<int16_t>(slot_first_sample(140, opl_native_rate), 100));
            if (capture_close(error)) _exit(12);
            const bool names_file = error.find(path) != std::string::npos;
            const bool says_why = error.find("too large") != std::string::npos;
            _exit(names_file && says_why ? 0 : 13);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10 open failed, 11 final name too early, 12 close said success, "
                                             "13 the message lacks the file or the reason";
        EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "a cut file was left behind";
    }

    // Without a limit the same capture completes under its name, alone.
    scratch_dir dir;
    capture_options options;
    options.video_path = dir / "whole.mp4";
    options.video.height = 240;
    std::string error;
    ASSERT_TRUE(capture_open(options, opl_native_rate, error)) << error;
    auto screen = graphics_screen(1);
    play_slots(
        20, [&](size_t) -> const vga_state& { return *screen; },
        std::vector<int16_t>(slot_first_sample(20, opl_native_rate), 0));
    ASSERT_TRUE(capture_close(error)) << error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"whole.mp4"});
    const auto perms = std::filesystem::status(options.video_path).permissions();
    EXPECT_NE(perms & std::filesystem::perms::others_read, std::filesystem::perms::none)
        << "a capture gets the usual permissions, not a private temporary's";
}

// ---- the real binary: scene 3 as a viewer of the shared file sees it ----

double psnr(const AVFrame* a, const AVFrame* b) {
    double squared = 0;
    size_t count = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? (a->width + 1) / 2 : a->width, h = plane ? (a->height + 1) / 2 : a->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = double(a->data[plane][y * a->linesize[plane] + x]) -
                                 double(b->data[plane][y * b->linesize[plane] + x]);
                squared += d * d;
                ++count;
            }
    }
    const double mse = squared / double(count);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class scene_three : public testing::TestWithParam<const char*> {};

TEST_P(scene_three, a_decoded_frame_is_close_to_the_scaled_scan_out) {
    scratch_dir dir;
    const std::string video = dir / GetParam();
    const test_support::run_result run =
        test_support::run_binary(dir.path, std::string("--headless --seed 1 --frames 145 --data '") + GOODENOUGH_DATA +
                                               "' --record rec --video-height 480 --video '" + video + "' 3");
    ASSERT_EQ(run.code, 0) << run.err;
    played_file file;
    play_file(video, file);
    // Frame n of the log is in slot n - 1 on the headless clock. Frame 135
    // ends the scene's fade-in, the last of the first key frame's 140 slots:
    // a hard picture for the encoders (a lower quality setting fails here
    // that passed at frame 250 of the steady scene), and the run stops just
    // after the second key frame.
    const size_t n = 135;
    ASSERT_GT(file.pictures.size(), n);
    const AVFrame* decoded = file.pictures[n - 1];
    ASSERT_EQ(decoded->format, AV_PIX_FMT_YUV420P);

    // The scan-out of the same frame, as --record wrote it, through the scaler.
    const rgb_image png = read_png(dir / ("rec/" + frame_file_name(n)));
    ASSERT_EQ(png.width, 640);
    std::vector<uint32_t> pixels(picture_pixels);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) pixels[size_t(y) * 640 + x] = png.at(x, y);
    video_scaler scaler;
    ASSERT_TRUE(video_scaler_open(scaler, video_size{640, 480}, AV_PIX_FMT_YUV420P, true));
    AVFrame* want = av_frame_alloc();
    want->format = AV_PIX_FMT_YUV420P;
    want->width = 640;
    want->height = 480;
    ASSERT_EQ(av_frame_get_buffer(want, 0), 0);
    ASSERT_TRUE(video_scale(scaler, pixels.data(), want));
    EXPECT_GT(mean_luma(want), 16) << "the frame chosen is too dark to tell anything";
    EXPECT_GE(psnr(decoded, want), 38.0);
    av_frame_free(&want);
    video_scaler_close(scaler);
}

INSTANTIATE_TEST_SUITE_P(formats, scene_three, testing::Values("scene3.mp4", "scene3.webm"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(7);
                         });

}  // namespace
