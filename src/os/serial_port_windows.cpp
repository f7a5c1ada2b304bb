// Serial ports on Windows: a COM port opened for this program alone (Windows
// shares none), its line set through a DCB, writes that return after a
// millisecond with what the driver took.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "os/serial_port.h"
#include "os/windows_error.h"

namespace {

// The rates accepted before the device is opened; SetCommState may still refuse one that the
// driver cannot run.
constexpr uint32_t rates[] = {1200,   2400,   4800,   9600,   19200,   38400,   57600,  115200,
                              230400, 460800, 500000, 921600, 1000000, 2000000, 4000000};

// Owns the open handle and closes it on destruction, so copying is deleted: two owners would close
// it twice.
class windows_serial_port final : public serial_port {
public:
    explicit windows_serial_port(HANDLE port) : port_(port) {}
    ~windows_serial_port() override { CloseHandle(port_); }
    windows_serial_port(const windows_serial_port&) = delete;
    windows_serial_port& operator=(const windows_serial_port&) = delete;

    serial_status write_some(const uint8_t* bytes, size_t count, size_t& written, std::string& why) override {
        written = 0;
        while (written < count) {
            DWORD n = 0;
            // At most 65536 bytes a call, so the count fits a DWORD: 100000 bytes are asked for as
            // 65536 and then 34464.
            const DWORD asked = static_cast<DWORD>(std::min<size_t>(count - written, 1 << 16));
            // A write that times out still succeeds, with n short of asked, so a false return is a
            // real failure. `written` then keeps the bytes of the earlier rounds.
            if (!WriteFile(port_, bytes + written, asked, &n, nullptr)) {
                why = std::strerror(set_errno_from_windows());
                return serial_status::gone;
            }
            written += n;
            // The write's time-out ran out with the driver's buffer full.
            if (n < asked) return serial_status::full;
        }
        return serial_status::done;
    }

    bool wait_writable(int timeout_ms) override {
        // The driver says how much is still queued; room comes as the line
        // sends it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        // Room is inferred from the queue shrinking: with 4096 bytes queued here, a later count of
        // 4095 returns true. A queue that starts empty counts as room after the first sleep. The
        // loop sleeps and looks once even when timeout_ms is 0.
        DWORD before = queued();
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (queued() < before || before == 0) return true;
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    void drain(int timeout_ms) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (queued() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    HANDLE port_;

    DWORD queued() {
        DWORD errors = 0;
        COMSTAT status{};
        // A failed query counts as an empty queue, so neither wait_writable nor drain sits out its
        // time-out on it.
        return ClearCommError(port_, &errors, &status) ? status.cbOutQue : 0;
    }
};

}  // namespace

std::unique_ptr<serial_port> os_open_serial_port(const std::string& path, uint32_t baud, std::string& error) {
    bool known = false;
    for (const uint32_t r : rates) known = known || r == baud;
    if (!known) {
        error = "a serial port cannot run at " + std::to_string(baud) + " baud";
        return nullptr;
    }
    // "COM3" as users write it; COM10 and above open only as \\.\COM10.
    const std::string device = path.rfind("\\\\", 0) == 0 ? path : "\\\\.\\" + path;
    HANDLE port = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        // Kept at once, since a later Windows call may replace the thread's last error.
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) error = path + ": no such device";
        else if (e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION) error = path + ": in use by another program";
        else error = path + ": " + std::strerror(errno_of_windows_error(e));
        return nullptr;
    }
    // Until the port object is made nothing else owns the handle, so the failures below close it
    // here. The reason is built before the call, and so before CloseHandle can change the last
    // error.
    auto fail = [&](const std::string& why) {
        error = path + ": " + why;
        CloseHandle(port);
        return nullptr;
    };
    DCB line{};
    line.DCBlength = sizeof line;
    if (GetFileType(port) != FILE_TYPE_CHAR || !GetCommState(port, &line))
        return fail("not a serial port (a COM port is needed)");
    // GetCommState has filled in the driver's present settings; fields not assigned below keep
    // them.
    line.BaudRate = baud;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fBinary = TRUE;
    line.fParity = FALSE;
    // With these off, neither the CTS and DSR lines nor received XOFF bytes can hold the output
    // back.
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(port, &line))
        return fail("cannot set the line to " + std::to_string(baud) +
                    " baud 8N1: " + std::strerror(set_errno_from_windows()));
    // Reads return at once; a write waits a millisecond at most for room.
    COMMTIMEOUTS timeouts{};
    // MAXDWORD makes reads return at once only while both total read time-outs are zero, as the
    // braces leave them.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    // The per-byte multiplier stays zero, so the limit is the same for 1 byte as for 65536.
    timeouts.WriteTotalTimeoutConstant = 1;
    if (!SetCommTimeouts(port, &timeouts)) return fail(std::strerror(set_errno_from_windows()));
    return std::make_unique<windows_serial_port>(port);
}
