#pragma once
// A board on a serial port, as the pass-through firmwares of the serial OPL
// boards take it: each register write as the three bytes of opl_wire.h, at
// 115200 baud unless the board was flashed for another rate.

#include <cstdint>
#include <memory>
#include <string>

#include "host/board_chip.h"
#include "music/opl_wire.h"
#include "os/serial_port.h"

constexpr uint32_t serial_board_baud = 115200;

class serial_link final : public board_link {
public:
    serial_link(std::unique_ptr<serial_port> port, uint32_t baud);

    // Ten bits a byte on the line (start, eight data, stop).
    int64_t write_ns() const override { return write_ns_; }
    link_status send(uint8_t reg, uint8_t value, int wait_ms, std::string& why) override;
    link_status resume(int wait_ms, std::string& why) override;
    void drain(int timeout_ms) override { port_->drain(timeout_ms); }

private:
    std::unique_ptr<serial_port> port_;
    int64_t write_ns_;
    uint8_t bytes_[opl_wire_bytes] = {};
    size_t done_ = opl_wire_bytes;  // bytes of the write under way already written
};

// The board at `path`, for --opl serial:PATH; null with `error` set.
std::unique_ptr<board_chip> open_serial_board(const std::string& path, uint32_t baud, std::string& error);
