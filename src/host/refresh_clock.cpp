#include "host/refresh_clock.h"

#include <thread>

namespace {
// 800 * 449 / 25175000 s = 1796 / 125875 s = 14368000000 / 1007 ns.
constexpr uint64_t period_num_ns = 14368000000ull;
constexpr uint64_t period_den = 1007;
}  // namespace

int64_t refresh_start_ns(uint64_t k) {
    // Split so that hours of refreshes do not overflow the product.
    return static_cast<int64_t>(k / period_den * period_num_ns + k % period_den * period_num_ns / period_den);
}

uint64_t refresh_at(int64_t ns) {
    if (ns <= 0) return 0;
    uint64_t k = static_cast<uint64_t>(ns) * period_den / period_num_ns;
    // The integer starts are rounded down, so step to the exact boundary.
    while (refresh_start_ns(k + 1) <= ns) ++k;
    while (k > 0 && refresh_start_ns(k) > ns) --k;
    return k;
}

uint64_t next_refresh_after(int64_t ns) { return ns < 0 ? 0 : refresh_at(ns) + 1; }

int64_t refresh_clock::now_ns() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - epoch_).count();
}

uint64_t refresh_clock::current() const { return refresh_at(now_ns()); }

uint64_t refresh_clock::wait_next() {
    const uint64_t k = next_refresh_after(now_ns());
    std::this_thread::sleep_until(start_of(k));
    return k;
}
