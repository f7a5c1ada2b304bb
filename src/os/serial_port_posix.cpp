// Serial ports on POSIX systems: termios for the line, TIOCEXCL and a lock
// on the device for exclusive use, non-blocking writes with poll().

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "os/serial_port.h"

namespace {

struct rate {
    uint32_t baud;
    speed_t speed;
};

constexpr rate rates[] = {
    {1200, B1200},       {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},     {57600, B57600}, {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

class posix_serial_port final : public serial_port {
public:
    explicit posix_serial_port(int fd) : fd_(fd) {}
    // Without flow control the line always drains at its rate, so the
    // close waits for the last bytes a short while at most.
    ~posix_serial_port() override { close(fd_); }

    serial_status write_some(const uint8_t* bytes, size_t count, size_t& written, std::string& why) override {
        written = 0;
        while (written < count) {
            const ssize_t n = write(fd_, bytes + written, count - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return serial_status::full;
            why = n < 0 ? std::strerror(errno) : "the port took nothing";
            return serial_status::gone;
        }
        return serial_status::done;
    }

    bool wait_writable(int timeout_ms) override {
        pollfd p{fd_, POLLOUT, 0};
        const int r = poll(&p, 1, timeout_ms);
        // An error or hang-up is writable too: the next write says which.
        return r > 0;
    }

    void drain(int timeout_ms) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int queued = 0;
        while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<serial_port> os_open_serial_port(const std::string& path, uint32_t baud, std::string& error) {
    const rate* chosen = nullptr;
    for (const rate& r : rates)
        if (r.baud == baud) chosen = &r;
    if (!chosen) {
        error = "a serial port cannot run at " + std::to_string(baud) + " baud";
        return nullptr;
    }
    // Not the controlling terminal, and no wait for a carrier: a board's
    // USB adapter may never raise one.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENXIO || e == ENODEV) error = path + ": no such device";
        else if (e == EACCES || e == EPERM)
            error = path + ": permission denied (the user may need to be in the dialout group)";
        else if (e == EBUSY) error = path + ": in use by another program";
        else error = path + ": " + std::strerror(e);
        return nullptr;
    }
    auto fail = [&](const std::string& why) {
        error = path + ": " + why;
        close(fd);
        return nullptr;
    };
    if (!isatty(fd)) return fail("not a terminal (a serial port is needed)");
    // Another program that holds the port the usual way: a lock on the
    // device, or exclusive mode, which refuses this open with EBUSY above.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno));
    if (ioctl(fd, TIOCEXCL) != 0) return fail(std::strerror(errno));
    termios t{};
    if (tcgetattr(fd, &t) != 0) return fail(std::strerror(errno));
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, chosen->speed) != 0 || cfsetospeed(&t, chosen->speed) != 0 || tcsetattr(fd, TCSANOW, &t) != 0)
        return fail(std::string("cannot set the line to ") + std::to_string(baud) +
                    " baud 8N1: " + std::strerror(errno));
    return std::make_unique<posix_serial_port>(fd);
}
