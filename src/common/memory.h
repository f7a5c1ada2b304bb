#pragma once
// Every allocation the show makes goes through here, so tests can make the
// n-th one fail and check that nothing then copies into or out of a buffer
// it did not get.

#include <cstddef>
#include <cstdint>

void* ge_malloc(size_t bytes);
void* ge_calloc(size_t count, size_t bytes);
void ge_free(void* block);

// Test hook: the allocation `n` calls from now (1 = the next one) fails;
// 0 turns failure injection off.
void alloc_fail_at(uint32_t n);
// Number of ge_malloc/ge_calloc calls since the program started.
uint32_t alloc_count();
// Bytes currently held through ge_malloc/ge_calloc.
size_t ge_live_bytes();
