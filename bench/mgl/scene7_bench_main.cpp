// The entry of the renderer's benchmarks: scene 7 copies its picture into
// the show's frame buffers, so they are allocated before any benchmark runs.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/memory.h"
#include "state/show_state.h"

int main(int argc, char** argv) {
    vga_buffer = static_cast<uint8_t*>(ge_malloc(frame_bytes));
    fb = static_cast<uint8_t*>(ge_malloc(frame_bytes));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
