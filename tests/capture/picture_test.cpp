// --record: the frames as PNG files and the sound of the same span as WAV.

#include <sndfile.h>

#include <cstring>

#include "capture/capture.h"
#include "capture/frame_recorder.h"
#include "capture/png_file.h"
#include "capture/video_file.h"
#include "capture_fixture.h"

namespace {

// Records made-up screens through the whole capture path, then reads the PNG and WAV files back
// and compares them with values worked out from the screen or sound that went in. A capture runs
// from capture_open through frames and sound to capture_close, and failed frame writes surface at
// the close. The open, frame, sound and close calls share one capture without passing a handle, so
// each test has to finish its own before the next begins.
uint32_t widened(const vga_state& s, uint8_t index) {
    return (uint32_t{widen_dac_component(s.dac[index * 3])} << 16) |
           (uint32_t{widen_dac_component(s.dac[index * 3 + 1])} << 8) | widen_dac_component(s.dac[index * 3 + 2]);
}

void record(const std::string& dir, const std::vector<const vga_state*>& frames) {
    capture_options options;
    options.record_dir = dir;
    std::string error;
    ASSERT_TRUE(capture_open(options, 0, error)) << error;
    // Frame numbers start at 1 and follow the position in the list; they decide both the file name
    // and the blink phase.
    for (size_t i = 0; i < frames.size(); ++i) capture_frame(*frames[i], moment_of(static_cast<uint32_t>(i + 1)));
    ASSERT_TRUE(capture_close(error)) << error;
}

TEST(record_frames, graphics_frame_is_every_pixel_doubled_through_the_widened_colour_table) {
    scratch_dir dir;
    auto screen = graphics_screen(3);
    // The corners of the index range and of the colour range.
    screen->graphics[0] = 255;
    // Widening 6 bits to 8 turns 63, 16 and 1 into 0xFF, 0x41 and 0x04. The 16 shows that the high
    // bits are repeated at the bottom: a plain shift by two would give 0x40.
    screen->dac[255 * 3] = 63;
    screen->dac[255 * 3 + 1] = 16;
    screen->dac[255 * 3 + 2] = 1;
    record(dir.path.string(), {screen.get()});

    const rgb_image image = read_png(dir / "frame_000001.png");
    // An unreadable file comes back as an empty image, so the size must be asserted before at()
    // indexes its pixels.
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(image.at(0, 0), 0xFF4104u);
    EXPECT_EQ(image.at(1, 1), 0xFF4104u);
    int wrong = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if (image.at(x, y) != widened(*screen, screen->graphics[(y / 2) * 320 + x / 2])) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// The text screen is drawn by the scan-out at 640 x 400 for both heights of
// cell, in the blink phase of the frame's own number.
TEST(record_frames, text_frames_are_the_scan_out_in_the_frames_blink_phase) {
    // The phase is hidden at frame 16 and visible again at frame 32, so a recorder that ignored
    // the frame number would fail one of them.
    const struct {
        uint16_t rows;
        uint32_t frames;  // the last one is compared
        bool blink_visible;
    } cases[] = {{50, 1, true}, {25, 2, true}, {50, 16, false}, {50, 32, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, frame " << c.frames);
        scratch_dir dir;
        auto screen = text_screen(c.frames, c.rows);
        // The same screen is recorded every time, so just the frame number can change the picture.
        std::vector<const vga_state*> frames(c.frames, screen.get());
        record(dir.path.string(), frames);

        std::vector<uint32_t> want(picture_pixels);
        scanout_phase phase;
        phase.blink_visible = c.blink_visible;
        // The phase comes from the table rather than from frame_scanout_phase, so a wrong phase
        // there cannot hide on both sides of the comparison.
        scan_out(*screen, phase, want.data(), picture_width);
        const rgb_image image = read_png(dir / frame_file_name(c.frames));
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 400);
        int wrong = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x)
                if (image.at(x, y) != (want[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(record_frames, one_file_for_each_frame_numbered_from_one) {
    scratch_dir dir;
    auto a = graphics_screen(1);
    auto b = text_screen(2, 50);
    auto c = graphics_screen(9);
    record((dir.path / "new" / "frames").string(), {a.get(), b.get(), c.get()});

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path / "new" / "frames"))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame_000001.png", "frame_000002.png", "frame_000003.png"}));
    // Each file holds its own frame, whatever order the workers finished in.
    const rgb_image third = read_png(dir / "new/frames/frame_000003.png");
    ASSERT_EQ(third.width, 640);
    // Picture column 2 is source pixel 1, as each pixel is doubled.
    EXPECT_EQ(third.at(2, 0), widened(*c, c->graphics[1]));
}

TEST(record_frames, frame_file_names) {
    EXPECT_EQ(frame_file_name(1), "frame_000001.png");
    EXPECT_EQ(frame_file_name(22000), "frame_022000.png");
    // Six digits are a minimum width; longer numbers are not cut.
    EXPECT_EQ(frame_file_name(1234567), "frame_1234567.png");
}

TEST(record_frames, sound_of_the_same_span_goes_to_audio_wav_and_on_to_the_other_sink) {
    scratch_dir dir;
    std::vector<int16_t> forwarded;
    capture_options options;
    options.record_dir = dir.path.string();
    options.forward_context = &forwarded;
    // The lambda captures nothing, so the vector has to reach it through forward_context.
    options.forward_sink = [](void* context, const int16_t* samples, size_t count) {
        auto* to = static_cast<std::vector<int16_t>*>(context);
        to->insert(to->end(), samples, samples + count);
    };
    std::string error;
    ASSERT_TRUE(capture_open(options, 49716, error)) << error;
    // Ten frames' worth, in tick-sized pieces as the scheduler hands them out.
    const uint64_t total = slot_first_sample(10, 49716);
    std::vector<int16_t> sound(total);
    // The cast wraps at 16 bits, and as 97 is odd no value repeats within 65536 samples, so a
    // lost, doubled or swapped piece shows up.
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>(i * 97 - 30000);
    for (size_t at = 0; at < sound.size(); at += 89)
        capture_audio(nullptr, sound.data() + at, std::min<size_t>(89, sound.size() - at));
    auto screen = graphics_screen(0);
    // One picture against ten frames' worth of sound: the WAV must still hold all of it.
    capture_frame(*screen, moment_of(1));
    ASSERT_TRUE(capture_close(error)) << error;

    EXPECT_EQ(forwarded, sound);
    SF_INFO info{};
    SNDFILE* wav = sf_open((dir / "audio.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(info.samplerate, 49716);
    EXPECT_EQ(info.channels, 1);
    ASSERT_EQ(info.frames, static_cast<sf_count_t>(total));
    std::vector<int16_t> back(total);
    EXPECT_EQ(sf_read_short(wav, back.data(), static_cast<sf_count_t>(total)), static_cast<sf_count_t>(total));
    sf_close(wav);
    EXPECT_EQ(back, sound);
}

TEST(record_frames, frames_that_could_not_be_written_make_the_capture_fail) {
    scratch_dir dir;
    capture_options options;
    options.record_dir = dir / "frames";
    std::string error;
    ASSERT_TRUE(capture_open(options, 0, error)) << error;
    // The open has already succeeded, so the missing directory is first met when the frames are
    // written.
    std::filesystem::remove_all(dir.path / "frames");
    auto screen = graphics_screen(0);
    for (uint32_t n = 1; n <= 5; ++n) capture_frame(*screen, moment_of(n));
    EXPECT_FALSE(capture_close(error));
    // The prefix fits any of frames 1 to 5, so the test does not fix which failure is reported.
    EXPECT_NE(error.find("frame_00000"), std::string::npos) << error;
}

TEST(record_frames, directory_that_cannot_be_made_fails_at_open) {
    scratch_dir dir;
    std::FILE* f = std::fopen((dir / "plain").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    capture_options options;
    options.record_dir = dir / "plain/frames";
    std::string error;
    EXPECT_FALSE(capture_open(options, 49716, error));
    EXPECT_NE(error.find("plain/frames"), std::string::npos) << error;
    // A failed open must not leave a capture running.
    EXPECT_FALSE(capture_active());
}

TEST(png_file, stream_and_path_failures_are_reported) {
    scratch_dir dir;
    std::vector<uint32_t> pixels(16, 0xFF102030u);
    std::string error;
    // /dev/full takes the open but no byte.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // So small a picture fits in stdio's buffer, so write_png has to flush before it returns to
    // see the device refuse the bytes. The stream stays the caller's to close.
    EXPECT_FALSE(write_png(full, pixels.data(), 4, 4, png_fast_level, error));
    std::fclose(full);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(write_png_file(dir / "missing/x.png", pixels.data(), 4, 4, png_fast_level, error));
    EXPECT_NE(error.find("missing/x.png"), std::string::npos);
}

}  // namespace
