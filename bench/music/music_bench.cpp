// Decoding plus synthesis of a whole song through the show's play path, per
// core, against the core's own cost for the same song and for nine held
// voices.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "music/opl_emulator.h"
#include "music_play.h"

namespace {

// The longest of the real captures: 221 s of DRO 2.0.
const std::string song = std::string(GE_MUSIC_DATA_DIR) + "/dro_v2.dro";

void checksum_sink(void* context, const int16_t* samples, size_t count) {
    auto* sum = static_cast<int64_t*>(context);
    for (size_t i = 0; i < count; ++i) *sum += samples[i];
}

uint64_t song_samples() {
    static const uint64_t samples = [] {
        auto chip = make_opl_emulator("satoh", opl_native_rate);
        int64_t sum = 0;
        return play_music_file(song, chip.get(), checksum_sink, &sum).samples;
    }();
    return samples;
}

void report_audio(benchmark::State& state, uint64_t samples) {
    const double seconds = static_cast<double>(samples) / opl_native_rate;
    state.counters["audio_s"] = seconds;
    // Seconds of sound per second of processor time.
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_play_song(benchmark::State& state, const std::string& core) {
    uint64_t samples = 0;
    for (auto _ : state) {
        auto chip = make_opl_emulator(core, opl_native_rate);
        int64_t sum = 0;
        const music_play_result r = play_music_file(song, chip.get(), checksum_sink, &sum);
        if (!r.opened) state.SkipWithError("cannot open the song");
        samples = r.samples;
        benchmark::DoNotOptimize(sum);
    }
    report_audio(state, samples);
}

// Nine voices held for the song's length, written once: the core alone,
// comparable with figures measured on the bare cores elsewhere.
void BM_bare_core(benchmark::State& state, const std::string& core) {
    const uint64_t samples = song_samples();
    std::vector<int16_t> buf(4096);
    for (auto _ : state) {
        auto chip = make_opl_emulator(core, opl_native_rate);
        chip->write(0x01, 0x20);
        for (int v = 0; v < 9; ++v) {
            const uint8_t op = static_cast<uint8_t>(v % 3 + 8 * (v / 3));
            chip->write(0x20 + op, 0x21);
            chip->write(0x23 + op, 0x21);
            chip->write(0x40 + op, 0x10);
            chip->write(0x43 + op, 0x00);
            chip->write(0x60 + op, 0xF4);
            chip->write(0x63 + op, 0xF4);
            chip->write(0x80 + op, 0x55);
            chip->write(0x83 + op, 0x55);
            chip->write(0xC0 + v, 0x06);
            chip->write(0xA0 + v, static_cast<uint8_t>(0x40 + 16 * v));
            chip->write(0xB0 + v, 0x31);
        }
        int64_t sum = 0;
        for (uint64_t left = samples; left;) {
            const size_t n = left < buf.size() ? static_cast<size_t>(left) : buf.size();
            chip->render(buf.data(), n);
            checksum_sink(&sum, buf.data(), n);
            left -= n;
        }
        benchmark::DoNotOptimize(sum);
    }
    report_audio(state, samples);
}

// The song's writes with the sample each one took effect at.
struct placed_write {
    uint64_t sample;
    uint8_t reg, value;
};

class recording_emulator final : public opl_emulator {
public:
    explicit recording_emulator(opl_emulator& inner) : inner_(inner) {}
    std::vector<placed_write> writes;
    uint64_t rendered = 0;
    void write(uint8_t reg, uint8_t value) override {
        writes.push_back({rendered, reg, value});
        inner_.write(reg, value);
    }
    void render(int16_t* out, size_t samples) override {
        inner_.render(out, samples);
        rendered += samples;
    }
    uint32_t sample_rate() const override { return inner_.sample_rate(); }

private:
    opl_emulator& inner_;
};

const std::vector<placed_write>& song_writes() {
    static const std::vector<placed_write> writes = [] {
        auto chip = make_opl_emulator("satoh", opl_native_rate);
        recording_emulator recorder(*chip);
        int64_t sum = 0;
        play_music_file(song, &recorder, checksum_sink, &sum);
        return recorder.writes;
    }();
    return writes;
}

// The same writes at the same samples straight into the core, rendering
// only between writes: what the song costs the core itself, so the
// difference to BM_play_song is what the play path adds.
void BM_core_replay(benchmark::State& state, const std::string& core) {
    const auto& writes = song_writes();
    const uint64_t samples = song_samples();
    std::vector<int16_t> buf(4096);
    for (auto _ : state) {
        auto chip = make_opl_emulator(core, opl_native_rate);
        int64_t sum = 0;
        uint64_t done = 0;
        auto render_to = [&](uint64_t end) {
            while (done < end) {
                const size_t n = end - done < buf.size() ? static_cast<size_t>(end - done) : buf.size();
                chip->render(buf.data(), n);
                checksum_sink(&sum, buf.data(), n);
                done += n;
            }
        };
        for (const placed_write& w : writes) {
            render_to(w.sample);
            chip->write(w.reg, w.value);
        }
        render_to(samples);
        benchmark::DoNotOptimize(sum);
    }
    report_audio(state, samples);
}

// The reader and the music step over the whole song with no chip.
void BM_decode_and_pace(benchmark::State& state) {
    uint64_t ticks = 0;
    for (auto _ : state) {
        const music_play_result r = play_music_file(song, nullptr, nullptr, nullptr);
        ticks = r.ticks;
    }
    state.counters["ticks"] = static_cast<double>(ticks);
}

void register_benchmarks() {
    for (const auto& core : opl_core_names()) {
        benchmark::RegisterBenchmark(("BM_play_song/" + core).c_str(), BM_play_song, core)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0);
        benchmark::RegisterBenchmark(("BM_core_replay/" + core).c_str(), BM_core_replay, core)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0);
        benchmark::RegisterBenchmark(("BM_bare_core/" + core).c_str(), BM_bare_core, core)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0);
    }
    benchmark::RegisterBenchmark("BM_decode_and_pace", BM_decode_and_pace)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    register_benchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
