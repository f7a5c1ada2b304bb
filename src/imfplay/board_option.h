#pragma once
// --opl serial:DEVICE and --opl-baud: the show's music on a real OPL2 board
// instead of the emulator.

#include <cstdint>
#include <memory>
#include <string>

#include "host/board_chip.h"
#include "host/serial_link.h"

constexpr const char* serial_opl_prefix = "serial:";

// The device of "serial:DEVICE"; empty for an emulator core's name.
std::string serial_opl_device(const std::string& opl);

struct board_request {
    std::string device;  // empty: no board
    uint32_t baud = serial_board_baud;
    bool headless = false;
};

// Opens the board the run asks for, before the show. Null with nothing said
// when none is asked for; null with `failed` set after one line on the error
// stream when the port cannot be had or the run cannot play on a board: the
// headless clock runs faster than real time, and --wav and --video, which
// record the emulator, are headless only.
std::unique_ptr<board_chip> open_requested_board(const board_request& request, bool& failed);
