// The frame log's hash as the page computes it, in node: one 64,768-byte
// frame with its colours, in the card's memory (its graphics and colours
// side by side, hashed in one pass) and apart (the streaming form), timed in
// turn within one process so that both meet the same load. Built by the web
// build on demand (target web_frame_hash_bench, the page's own objects):
//   cmake --build build-emscripten --target web_frame_hash_bench
//   taskset -c N node build-emscripten/src/web/web_frame_hash_bench.js [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imfplay/frame_observer.h"
#include "platform/vga.h"

namespace {

// Frames hashed per timed round, each with one byte changed so that no
// round can reuse the last.
constexpr int frames_per_round = 500;

double seconds_hashing(const presented_frame& frame, uint8_t* changed, uint64_t& sink) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames_per_round; ++i) {
        changed[(i * 131) % vga_frame_bytes] ^= 1;
        sink += frame_hash(frame);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    std::vector<uint8_t> bytes(vga_frame_bytes), dac(sizeof vga.dac);
    uint32_t x = 1;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    for (uint8_t& c : dac) c = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 26);
    std::memcpy(vga.graphics, bytes.data(), bytes.size());
    std::memcpy(vga.dac, dac.data(), dac.size());
    const presented_frame card{false, vga.graphics, sizeof vga.graphics, vga.dac, &vga, false};
    const presented_frame apart{false, bytes.data(), bytes.size(), dac.data(), &vga, false};

    uint64_t sink = 0;
    for (int i = 0; i < 5; ++i) {  // past the engine's first compilers
        seconds_hashing(card, vga.graphics, sink);
        seconds_hashing(apart, bytes.data(), sink);
    }
    std::vector<double> card_rates, apart_rates, ratios;
    const double frame_bytes = static_cast<double>(vga_frame_bytes + sizeof vga.dac) * frames_per_round;
    for (int r = 0; r < rounds; ++r) {
        const double c = seconds_hashing(card, vga.graphics, sink);
        const double a = seconds_hashing(apart, bytes.data(), sink);
        card_rates.push_back(frame_bytes / c / 1e9);
        apart_rates.push_back(frame_bytes / a / 1e9);
        ratios.push_back(c / a);
    }
    std::printf(
        "card (one pass) %.2f GB/s, apart (streaming) %.2f GB/s, card/apart time per round %.3f "
        "(%.3f..%.3f), medians of %d rounds (%llx)\n",
        median(card_rates), median(apart_rates), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), rounds, static_cast<unsigned long long>(sink & 0xF));
    return 0;
}
