/*
 * Routes the interrupt, terminate and hang-up signals to one handler and turns two write-related
 * signals into error returns. The text and exit calls go straight to write() and _exit(), so that
 * handler may use them.
 */
#include "os/signals.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

void os_handle_end_requests(os_end_handler handler) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;  // a console write is not cut short by the Escape it brings
    sigemptyset(&action.sa_mask);
    sigset_t unblock;
    sigemptyset(&unblock);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
        sigaddset(&unblock, sig);
    }
    // Comes after the handlers are installed: a pending signal is delivered here, and its default
    // action would end the process.
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

void os_writes_fail_instead_of_ending() {
    // With these ignored, write() fails with EPIPE or EFBIG instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

const char* os_end_request_name(int request) {
    switch (request) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

void os_write_error_text(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void os_exit_at_once(int code) { _exit(code); }
