// The frame log's hash over one presented frame with its colour table
// (64,768 bytes): XXH3-64 as the log computes it, beside the 64-bit FNV-1a
// the log used before, one byte at a time through a chain of dependent
// multiplications.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imfplay/frame_observer.h"
#include "platform/vga.h"

namespace {

struct frame_fixture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(vga_frame_bytes);
    std::vector<uint8_t> dac = std::vector<uint8_t>(768);
    frame_fixture() {
        uint32_t x = 1;
        for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        for (uint8_t& c : dac) c = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 26);
    }
    presented_frame frame() const { return {false, bytes.data(), bytes.size(), dac.data(), &vga, false}; }
};

uint64_t fnv1a(const presented_frame& frame) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    };
    mix(frame.bytes, frame.size);
    mix(frame.dac, 768);
    return h;
}

template <uint64_t (*hash)(const presented_frame&)>
void BM_frame_hash(benchmark::State& state) {
    const frame_fixture fixture;
    const presented_frame frame = fixture.frame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash(frame));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (vga_frame_bytes + 768));
}

BENCHMARK(BM_frame_hash<frame_hash>)->Name("BM_frame_hash/xxh3");
BENCHMARK(BM_frame_hash<fnv1a>)->Name("BM_frame_hash/fnv1a");

}  // namespace

BENCHMARK_MAIN();
