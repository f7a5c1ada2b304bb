#pragma once
// The show's pseudo-random generator: one fixed algorithm (the portable
// linear congruential generator of the C standard's example), so that a seed
// means the same show on every machine and build.

#include <cstdint>

void ge_srand(uint32_t seed);
// 0..32767
int ge_rand();
