// The frame log's hash over one presented frame with its colour table
// (64,768 bytes): XXH3-64 as the log computes it, of a frame in the card's
// memory (its graphics and colours side by side, hashed in one pass) and of
// one whose bytes and colours lie apart (the streaming form), beside the
// 64-bit FNV-1a the log used before, one byte at a time through a chain of
// dependent multiplications.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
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

// The same bytes and colours in the card's memory.
struct card_fixture {
    card_fixture() {
        const frame_fixture apart;
        std::memcpy(vga.graphics, apart.bytes.data(), sizeof vga.graphics);
        std::memcpy(vga.dac, apart.dac.data(), sizeof vga.dac);
    }
    presented_frame frame() const { return {false, vga.graphics, sizeof vga.graphics, vga.dac, &vga, false}; }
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

template <uint64_t (*hash)(const presented_frame&), typename Fixture = frame_fixture>
void BM_frame_hash(benchmark::State& state) {
    const Fixture fixture;
    const presented_frame frame = fixture.frame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash(frame));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (vga_frame_bytes + 768));
}

BENCHMARK(BM_frame_hash<frame_hash, card_fixture>)->Name("BM_frame_hash/xxh3_card");
BENCHMARK(BM_frame_hash<frame_hash>)->Name("BM_frame_hash/xxh3_apart");
BENCHMARK(BM_frame_hash<fnv1a>)->Name("BM_frame_hash/fnv1a");

}  // namespace

BENCHMARK_MAIN();
