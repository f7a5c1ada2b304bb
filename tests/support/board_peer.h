#pragma once
// A pseudo-terminal pair that plays an OPL board: the program writes to the
// terminal side (name()), the peer reads the other side on a thread of its
// own, stamps each byte with the time it arrived and decodes the stream as a
// board's firmware does. The peer can read slowly, or hang up.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "music/opl_registers.h"
#include "music/opl_wire.h"

namespace test_support {

inline int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct received_write {
    opl_reg_write write;
    int64_t at_ns;  // when its last byte arrived
};

class board_peer {
public:
    // `bytes_per_read` and `pause_ms`: a slow reader takes that many bytes,
    // then rests. 0: read all there is as soon as it comes. `stall_ms`: it
    // reads nothing at all for that long first.
    bool open(size_t bytes_per_read = 0, int pause_ms = 0, int stall_ms = 0) {
        bytes_per_read_ = bytes_per_read;
        pause_ms_ = pause_ms;
        stall_ms_ = stall_ms;
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return false;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        name_ = ttyname(slave_);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        // A program the test starts must not hold the board's side open
        // (it would never see the peer hang up).
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
        return true;
    }
    ~board_peer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    const std::string& name() const { return name_; }
    // The terminal side this peer keeps open itself (the pair lives while
    // either side is open); a test may lock it to play another program.
    int slave_fd() const { return slave_; }

    // Closes the peer's side: the terminal side's writes then fail.
    void hang_up() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(master_);
        master_ = -1;
    }
    // Waits until `count` writes have come, or `limit` has passed.
    bool wait_for(size_t count, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (writes().size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return writes().size() >= count;
    }
    // Waits until nothing has come for `quiet` (or `limit` has passed).
    void wait_quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        size_t seen = writes().size();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const size_t now = writes().size();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= quiet) {
                return;
            }
        }
    }
    std::vector<received_write> writes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }
    uint64_t skipped() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return decoder_.skipped();
    }

private:
    void run() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stall_ms_);
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        uint8_t buffer[4096];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const size_t want = bytes_per_read_ ? bytes_per_read_ : sizeof buffer;
            const ssize_t n = read(master_, buffer, want < sizeof buffer ? want : sizeof buffer);
            if (n <= 0) {
                // EIO: no terminal side is open at the moment.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const int64_t at = steady_ns();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (ssize_t i = 0; i < n; ++i) {
                    opl_wire_write w;
                    if (decoder_.push(buffer[i], w)) writes_.push_back({{w.reg, w.value}, at});
                }
            }
            if (pause_ms_) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms_));
        }
    }

    int master_ = -1, slave_ = -1;
    std::string name_;
    size_t bytes_per_read_ = 0;
    int pause_ms_ = 0;
    int stall_ms_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    opl_wire_decoder decoder_;
    std::vector<received_write> writes_;
};

}  // namespace test_support
