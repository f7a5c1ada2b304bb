/*
 * Wraps malloc and calloc so that requests are counted, can be made to fail on demand, and enter a
 * live-byte total. The size kept in front of a block lets ge_free subtract what was added, so
 * these blocks must not go to plain free.
 */
#include "common/memory.h"

#include <cstdlib>
#include <cstring>

namespace {
uint32_t g_count = 0;
uint32_t g_fail_at = 0;  // absolute call number that fails; 0 = none
size_t g_live = 0;

// Each block carries its size in front, so the live total stays exact.
constexpr size_t header = 16;

bool should_fail() {
    ++g_count;
    // Equality makes a single call fail; the count then moves past the number and later calls
    // succeed.
    return g_fail_at != 0 && g_count == g_fail_at;
}

void* wrap(void* raw, size_t bytes) {
    if (!raw) return nullptr;
    std::memcpy(raw, &bytes, sizeof bytes);
    g_live += bytes;
    return static_cast<unsigned char*>(raw) + header;
}
}  // namespace

void* ge_malloc(size_t bytes) {
    if (should_fail()) return nullptr;
    return wrap(std::malloc(bytes + header), bytes);
}

void* ge_calloc(size_t count, size_t bytes) {
    if (should_fail()) return nullptr;
    if (bytes && count > (SIZE_MAX - header) / bytes) return nullptr;
    return wrap(std::calloc(1, count * bytes + header), count * bytes);
}

void ge_free(void* block) {
    if (!block) return;
    unsigned char* raw = static_cast<unsigned char*>(block) - header;
    size_t bytes;
    std::memcpy(&bytes, raw, sizeof bytes);
    g_live -= bytes;
    std::free(raw);
}

// After 10 calls, alloc_fail_at(3) stores 13: calls 11 and 12 go through and 13 fails.
void alloc_fail_at(uint32_t n) { g_fail_at = n ? g_count + n : 0; }
uint32_t alloc_count() { return g_count; }
size_t ge_live_bytes() { return g_live; }
