#pragma once
// The fixed refresh of the VGA's 400-line modes: 25.175 MHz pixel clock,
// 800 x 449 clocks per frame, 70.086 Hz. Refresh k begins
// k * 1796 / 125875 s after the clock's epoch.

#include <chrono>
#include <cstdint>

// One refresh lasts 800 x 449 pixel clocks of 25.175 MHz.
constexpr uint64_t refresh_clocks = 800 * 449;
constexpr uint64_t pixel_clock_hz = 25175000;

// Nanoseconds from the epoch to the start of refresh k.
int64_t refresh_start_ns(uint64_t k);
// The first refresh that starts strictly after `ns` (a wait that begins
// exactly at a refresh start waits for the following one).
uint64_t next_refresh_after(int64_t ns);
// The refresh under way at `ns` (the last one started at or before it).
uint64_t refresh_at(int64_t ns);

class refresh_clock {
public:
    refresh_clock() : epoch_(std::chrono::steady_clock::now()) {}
    // Sleeps until the next refresh begins; returns its number.
    uint64_t wait_next();
    uint64_t current() const;
    std::chrono::steady_clock::time_point start_of(uint64_t k) const {
        return epoch_ + std::chrono::nanoseconds(refresh_start_ns(k));
    }
    int64_t now_ns() const;

private:
    std::chrono::steady_clock::time_point epoch_;
};
