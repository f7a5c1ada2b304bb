#include "os/signals.h"

#include <io.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "os/windows_error.h"

namespace {

// The console's events as request numbers, so the exit code of an
// interrupted start-up is 128 + the number as elsewhere: Ctrl+C is SIGINT's
// 2, Ctrl+Break the C library's SIGBREAK 21, and the console's close (its
// window closed, the user logging off, the machine shutting down) the
// hang-up's 1.
constexpr int request_interrupt = 2;
constexpr int request_break = 21;
constexpr int request_close = 1;

std::atomic<os_end_handler> g_handler{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
    const os_end_handler handler = g_handler.load();
    if (!handler) return FALSE;
    switch (event) {
        case CTRL_C_EVENT: handler(request_interrupt); return TRUE;
        case CTRL_BREAK_EVENT: handler(request_break); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            handler(request_close);
            // Windows ends the process as soon as this returns (and in any
            // case a few seconds after the close): the handler's thread
            // waits here, so the show's shutdown on the main thread can
            // complete its output files and end the process itself first.
            Sleep(4500);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

void os_handle_end_requests(os_end_handler handler) {
    // A console whose parent turned Ctrl+C off passes it to no handler, so
    // that choice stays as it was.
    if (!g_handler.exchange(handler)) SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Windows has no signal for a reader that went away or a size limit: such a
// write fails and says so.
void os_writes_fail_instead_of_ending() {}

const char* os_end_request_name(int request) {
    switch (request) {
        case request_interrupt: return "Ctrl+C";
        case request_break: return "Ctrl+Break";
        case request_close: return "the console's close";
        default: return "a console event";
    }
}

void os_write_error_text(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const int n = _write(2, text, static_cast<unsigned>(left));
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void os_exit_at_once(int code) {
    // No exit functions, no flushing, and the other threads end with it.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);
}
