/*
 * Turns the --opl value into a device name and opens the board on it. An empty name means no board
 * was asked for, which is not a failure.
 */
#include "imfplay/board_option.h"

#include <cstdio>
#include <cstring>

std::string serial_opl_device(const std::string& opl) {
    const size_t n = std::strlen(serial_opl_prefix);
    // "serial:COM3" gives "COM3"; a bare "serial:" gives an empty string, the same as no board.
    return opl.compare(0, n, serial_opl_prefix) == 0 ? opl.substr(n) : std::string();
}

std::unique_ptr<board_chip> open_requested_board(const board_request& request, bool& failed) {
    failed = false;
    if (request.device.empty()) return nullptr;
    // Set ahead of the checks, so each early return below reports failure; cleared again once the
    // board is open.
    failed = true;
    if (request.headless) {
        std::fprintf(stderr,
                     "goodenough: an OPL2 board plays in the window on the real clock; --headless (and --wav and "
                     "--video, which record the emulator) cannot drive it\n");
        return nullptr;
    }
    std::string error;
    std::unique_ptr<board_chip> board = open_serial_board(request.device, request.baud, error);
    if (!board) {
        std::fprintf(stderr, "goodenough: cannot use the OPL2 board: %s\n", error.c_str());
        return nullptr;
    }
    failed = false;
    return board;
}
