/*
 * Gathers the program's early ends into one path: failed assertions and fatal errors print their
 * line and pass through abnormal_termination to exit_process, which runs the hook, flushes and
 * ends. An interrupt is only noted when it arrives and acted on when the start-up code asks.
 */
#include "common/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "os/signals.h"

namespace {
exit_hook_fn g_exit_hook = nullptr;
// Lock-free, so a handler may set it.
std::atomic<int> g_interrupt{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void note_interrupt(int signal_number) { g_interrupt = signal_number; }
int interrupt_signal() { return g_interrupt; }

const char* interrupt_name(int signal_number) { return os_end_request_name(signal_number); }

void end_start_up_if_interrupted() {
    const int sig = g_interrupt;
    if (sig == 0) return;
    std::fprintf(stderr, "goodenough: start-up interrupted by %s\n", interrupt_name(sig));
    // SIGTERM, number 15, gives exit code 143.
    exit_process(128 + sig);
}

void set_exit_hook(exit_hook_fn hook) { g_exit_hook = hook; }

void exit_process(int code) {
    exit_hook_fn hook = g_exit_hook;
    g_exit_hook = nullptr;  // a failing hook must not recurse
    if (hook) hook();
    // _Exit runs no destructors or atexit handlers and need not flush streams, so this comes
    // first, after the hook, whose output it then includes.
    std::fflush(nullptr);  // every open stream, the frame log included
    std::_Exit(code);
}

void abnormal_termination() {
    std::fputs("Abnormal program termination\n", stderr);
    exit_process(3);
}

void assertion_failed(const char* condition, const char* module, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, module, line);
    abnormal_termination();
}

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    abnormal_termination();
}
