// What one presented frame costs the desktop before it reaches SDL: the
// scan-out of mode 13h and of the 80 x 50 text screen, the whole-factor
// enlargement, and one audio buffer through the stream clock.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/scanout.h"
#include "host/stream_clock.h"

namespace {

// Times the desktop's per-frame pixel work and its audio buffer filling, each on fixed input. Each
// benchmark prepares its source and destination before the loop and reuses them, so allocation and
// pattern filling stay out of the figures. DoNotOptimize keeps the compiler from discarding
// results that nothing reads. The audio case swaps the synthesizer for a silent one, leaving
// mainly the clock's own cost.
void BM_ScanOutGraphics(benchmark::State& state) {
    auto s = std::make_unique<vga_state>();
    s->mode = 0x13;
    // As 7 is odd, any 256 consecutive pixels use all 256 colours; pixel 37 gets 259, stored as 3.
    for (int i = 0; i < vga_frame_bytes; ++i) s->graphics[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 768; ++i) s->dac[i] = static_cast<uint8_t>(i & 63);
    std::vector<uint32_t> pixels(vga_frame_bytes);
    for (auto _ : state) {
        scan_out(*s, {}, pixels.data(), vga_width);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanOutGraphics);

void BM_ScanOutText(benchmark::State& state) {
    auto s = std::make_unique<vga_state>();
    s->mode = 3;
    s->text_rows = 50;
    // Multiplying by an odd number keeps parity: characters, at even offsets, get even codes, and
    // attributes get odd ones.
    for (int i = 0; i < text_frame_bytes; ++i) s->text[i] = static_cast<uint8_t>(i * 13);
    for (int i = 0; i < 768; ++i) s->dac[i] = static_cast<uint8_t>(i & 63);
    std::vector<uint32_t> pixels(text_pixel_width * text_pixel_height);
    scanout_phase phase;
    for (auto _ : state) {
        scan_out(*s, phase, pixels.data(), text_pixel_width);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanOutText);

// The whole-factor enlargement at its largest (1280 x 800).
void BM_Replicate(benchmark::State& state) {
    const int f = static_cast<int>(state.range(0));
    std::vector<uint32_t> src(vga_frame_bytes, 0xFF123456u);
    // Both directions grow by f, so factor 4 needs 16 times the pixels.
    std::vector<uint32_t> dst(static_cast<size_t>(vga_frame_bytes) * f * f);
    for (auto _ : state) {
        replicate_pixels(src.data(), vga_width, vga_height, f, f, dst.data(), vga_width * f);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_Replicate)->Arg(2)->Arg(4);

// Ignores register writes and renders zeros, so synthesis adds almost nothing to the measurement.
class silent_chip : public opl_emulator {
public:
    void write(uint8_t, uint8_t) override {}
    void render(int16_t* out, size_t n) override {
        for (size_t i = 0; i < n; ++i) out[i] = 0;
    }
    uint32_t sample_rate() const override { return 49716; }
};

void nothing() {}

void BM_StreamBuffer(benchmark::State& state) {
    // The lambda converts to the base pointer explicitly, since its return type is deduced and
    // would otherwise be a pointer to silent_chip.
    stream_clock clock([] { return std::unique_ptr<opl_emulator>(std::make_unique<silent_chip>()); }, 49716);
    clock.start(1000, nothing);
    std::vector<int16_t> buffer(512);
    for (auto _ : state) {
        clock.fill(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    clock.stop();
}
BENCHMARK(BM_StreamBuffer);

}  // namespace

BENCHMARK_MAIN();
