// How long captures take: 1000-frame runs of PNG recording and of video, and
// the per-frame parts (scan-out and doubling, one PNG, one FFV1 picture).
// The frames mix the show's kinds of picture: smooth mode-13h gradients,
// busy XOR patterns and 80 x 50 text.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/picture.h"
#include "capture/png_file.h"
#include "capture/video_file.h"

namespace {

// Times captures of synthetic screens drawn from three repeating kinds. The whole-run benchmarks
// share run_capture, which builds its screens and sound before timing. It then opens a capture,
// feeds each frame's sound followed by its picture, closes, and adds up the size of the files
// produced. The two smaller benchmarks prepare one screen up front and time a single step on it,
// rendering or PNG writing. Output goes to a fresh temporary directory that is deleted at the end.
constexpr uint32_t chip_rate = 49716;
constexpr uint32_t run_frames = 1000;

// The remainder of n by 3 picks the kind, so consecutive numbers give different kinds, while n
// itself shifts colours and content so that two screens of one kind still differ.
std::unique_ptr<vga_state> show_like_screen(uint32_t n) {
    auto s = std::make_unique<vga_state>();
    for (int i = 0; i < 256; ++i) {
        // The remainders keep each component in the DAC's six-bit range, 0 to 63. Red rotates with
        // n: entry 60 of screen 5 gets 65 % 64 = 1.
        s->dac[i * 3] = static_cast<uint8_t>((i + n) % 64);
        s->dac[i * 3 + 1] = static_cast<uint8_t>((i / 4) % 64);
        s->dac[i * 3 + 2] = static_cast<uint8_t>((255 - i) % 64);
    }
    switch (n % 3) {
        case 0:  // a tunnel-like XOR of angle and distance
            s->mode = 0x13;
            // Division binds tighter than XOR, so the squared distance over 64 is XORed with the
            // whole sum. At the centre of screen 3 that is 0 ^ 583, and the cast keeps the low
            // byte, 71.
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    s->graphics[y * 320 + x] =
                        static_cast<uint8_t>(((x - 160) * (x - 160) + (y - 100) * (y - 100)) / 64 ^ (x * 3 + y + n));
            break;
        case 1:  // a smooth backdrop
            s->mode = 0x13;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) s->graphics[y * 320 + x] = static_cast<uint8_t>((y + n) / 2 + x / 40);
            break;
        default:  // text
            s->mode = 3;
            s->text_rows = 50;
            for (int cell = 0; cell < 4000; ++cell) {
                // Codes run from 176 to 223, the shades, box lines and blocks of code page 437.
                // The attribute below changes once per 80-cell row and stays under 128.
                s->text[cell * 2] = static_cast<uint8_t>(176 + (cell + n) % 48);
                s->text[cell * 2 + 1] = static_cast<uint8_t>((cell / 80 + n) % 128);
            }
            break;
    }
    return s;
}

// Numbers start at 1, so frame n lies at index n - 1.
std::vector<std::unique_ptr<vga_state>> show_like_run() {
    std::vector<std::unique_ptr<vga_state>> screens;
    for (uint32_t n = 1; n <= run_frames; ++n) screens.push_back(show_like_screen(n));
    return screens;
}

std::string scratch() {
    // mkdtemp writes the final name over the X's, so this must be a writable array; the returned
    // string copies it before the array goes away.
    char name[] = "/tmp/capture_bench_XXXXXX";
    return mkdtemp(name);
}

// The whole capture as the driver would run it, sound included.
void run_capture(benchmark::State& state, bool record, const char* video_name) {
    const auto screens = show_like_run();
    // The length is the first sample of the last frame's slot, exactly where the feeding loop
    // stops, so no read passes the end.
    std::vector<int16_t> sound(slot_first_sample(run_frames, chip_rate));
    // A repeatable, busy signal between 0 and 16383: samples 0, 1 and 2 are 0, 7735 and 15470.
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>((i * 40503u) & 0x3FFF);
    const std::string dir = scratch();
    uint64_t bytes = 0;
    for (auto _ : state) {
        capture_options options;
        if (record) options.record_dir = dir + "/frames";
        if (video_name) options.video_path = dir + "/" + video_name;
        std::string error;
        if (!capture_open(options, chip_rate, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        size_t fed = 0;
        for (uint32_t n = 1; n <= run_frames; ++n) {
            // Sound up to the frame's slot goes in before the frame itself.
            const size_t until = slot_first_sample(n, chip_rate);
            for (; fed < until; fed += 89)
                capture_audio(nullptr, sound.data() + fed, std::min<size_t>(89, until - fed));
            // The loop steps by 89 even when the last piece is shorter. With 200 samples due it
            // passes 89, 89 and 22 but leaves fed at 267; without this reset the next frame would
            // skip 67 samples.
            fed = until;
            frame_moment moment;
            moment.frame_number = n;
            moment.refresh = n;
            moment.scene = 2;
            moment.ticks = static_cast<int32_t>(n * 8);
            moment.timer_rate = 560;
            capture_frame(*screens[n - 1], moment);
        }
        // Closing is inside the timed loop, so work finished there counts, and the files are
        // measured only afterwards.
        if (!capture_close(error)) state.SkipWithError(error.c_str());
        bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            if (entry.is_regular_file()) bytes += entry.file_size();
        // Removing the output gives the next iteration an empty directory. A video run has no
        // frames directory, which remove_all accepts.
        std::filesystem::remove_all(dir + "/frames");
        if (video_name) std::filesystem::remove(dir + "/" + video_name);
    }
    state.counters["frames/s"] = benchmark::Counter(run_frames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    std::filesystem::remove_all(dir);
}

void BM_Record1000FramesAsPng(benchmark::State& state) { run_capture(state, true, nullptr); }
void BM_Video1000FramesMkv(benchmark::State& state) { run_capture(state, false, "show.mkv"); }
void BM_Video1000FramesMov(benchmark::State& state) { run_capture(state, false, "show.mov"); }
// One iteration is already 1000 frames. Real time also counts waiting, which processor time would
// miss.
BENCHMARK(BM_Record1000FramesAsPng)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Video1000FramesMkv)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Video1000FramesMov)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RenderPicture(benchmark::State& state) {
    auto screen = show_like_screen(static_cast<uint32_t>(state.range(0)));
    std::vector<uint32_t> pixels(picture_pixels);
    for (auto _ : state) {
        render_picture(*screen, frame_scanout_phase(1), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
// Arguments 0 and 2 cover mode 13h and text; 1 would be mode 13h again.
BENCHMARK(BM_RenderPicture)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_OnePng(benchmark::State& state) {
    auto screen = show_like_screen(static_cast<uint32_t>(state.range(0)));
    std::vector<uint32_t> pixels(picture_pixels);
    // Rendered once outside the loop, so only the PNG writing is timed.
    render_picture(*screen, frame_scanout_phase(1), pixels.data());
    const std::string dir = scratch();
    std::string error;
    for (auto _ : state)
        if (!write_png_file(dir + "/one.png", pixels.data(), picture_width, picture_height, png_fast_level, error))
            state.SkipWithError(error.c_str());
    state.counters["KB"] = static_cast<double>(std::filesystem::file_size(dir + "/one.png")) / 1e3;
    std::filesystem::remove_all(dir);
}
// All three kinds run because compression time and file size depend on the content.
BENCHMARK(BM_OnePng)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
