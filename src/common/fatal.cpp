#include "common/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace {
exit_hook_fn g_exit_hook = nullptr;
}

void set_exit_hook(exit_hook_fn hook) { g_exit_hook = hook; }

void exit_process(int code) {
    exit_hook_fn hook = g_exit_hook;
    g_exit_hook = nullptr;  // a failing hook must not recurse
    if (hook) hook();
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
