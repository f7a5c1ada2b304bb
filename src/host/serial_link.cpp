/*
 * Sends each register write to a board as a few bytes over a serial port, counting the bytes
 * accepted so an interrupted write continues where it stopped.
 */
#include "host/serial_link.h"

// At 115200 baud, three bytes of ten bits take 30 / 115200 s, kept as 260416 ns; baud must not be
// zero.
serial_link::serial_link(std::unique_ptr<serial_port> port, uint32_t baud)
    : port_(std::move(port)), write_ns_(static_cast<int64_t>(opl_wire_bytes * 10 * 1000000000ull / baud)) {}

link_status serial_link::send(uint8_t reg, uint8_t value, int wait_ms, std::string& why) {
    opl_wire_encode(0, reg, value, bytes_);
    done_ = 0;
    return resume(wait_ms, why);
}

link_status serial_link::resume(int wait_ms, std::string& why) {
    for (bool waited = false;;) {
        size_t written = 0;
        const serial_status s = port_->write_some(bytes_ + done_, opl_wire_bytes - done_, written, why);
        done_ += written;
        if (s == serial_status::done) return link_status::sent;
        if (s == serial_status::gone) return link_status::gone;
        // Each call waits at most once; done_ keeps the progress for the next resume().
        if (waited) return link_status::waiting;
        port_->wait_writable(wait_ms);
        waited = true;
    }
}

std::unique_ptr<board_chip> open_serial_board(const std::string& path, uint32_t baud, std::string& error) {
    std::unique_ptr<serial_port> port = os_open_serial_port(path, baud, error);
    if (!port) return nullptr;
    return std::make_unique<board_chip>(std::make_unique<serial_link>(std::move(port), baud), path);
}
