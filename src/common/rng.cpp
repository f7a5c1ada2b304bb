#include "common/rng.h"

namespace {
uint32_t g_state = 1;
}

void ge_srand(uint32_t seed) { g_state = seed; }

int ge_rand() {
    g_state = g_state * 1103515245u + 12345u;
    return static_cast<int>((g_state / 65536u) % 32768u);
}
