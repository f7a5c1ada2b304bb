#pragma once
// A serial port for one writer: raw mode, 8 data bits, no parity, one stop
// bit, no flow control, at a chosen rate, held exclusively. Nothing of the
// operating system shows through: the POSIX implementation is
// serial_port_posix.cpp; another system needs only its own one of these.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class serial_status {
    done,  // all of it written
    full,  // the port takes no more now: wait_writable() and go on
    gone,  // the device went away or failed: nothing more can be sent
};

class serial_port {
public:
    virtual ~serial_port() = default;
    // Writes what the port takes of `bytes` without waiting; `written` says
    // how much. `why` is set for gone.
    virtual serial_status write_some(const uint8_t* bytes, size_t count, size_t& written, std::string& why) = 0;
    // Waits up to timeout_ms for room to write; false when there is none yet.
    virtual bool wait_writable(int timeout_ms) = 0;
    // Waits up to timeout_ms for what was written to have left the port.
    virtual void drain(int timeout_ms) = 0;
};

// Opens `path` at `baud`. Null with `error` set to one line's worth saying
// why: no such device, not a terminal, in use by another program, no
// permission (with the usual remedy), a rate the port cannot take.
std::unique_ptr<serial_port> os_open_serial_port(const std::string& path, uint32_t baud, std::string& error);
