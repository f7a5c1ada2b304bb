#pragma once
// Fatal ends, the way the show's DOS runtime ended: programming errors and
// exhausted limits print one line on the error stream, then
// "Abnormal program termination", and the process ends with status 3.
// Driver failures end with their own exit code through exit_process().

#include <cstdarg>

// Runs before any early end, so the back end can stop its clock and sound
// thread and give the terminal and display back. Only one hook is kept.
using exit_hook_fn = void (*)();
void set_exit_hook(exit_hook_fn hook);

// Ends the process with `code` after running the exit hook and flushing the
// standard streams.
[[noreturn]] void exit_process(int code);

// "Abnormal program termination" on the error stream, then status 3.
[[noreturn]] void abnormal_termination();

// "Assertion failed: %s, file %s, line %d" then abnormal termination.
[[noreturn]] void assertion_failed(const char* condition, const char* module, int line);

// A message of the caller's own on the error stream (printf style, the caller
// supplies the newline), then abnormal termination.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The show's assertions name the module they live in (tobj, imfplay, mingl,
// scantmpl, mglgen) rather than a file path.
#define GE_ASSERT(condition, module) ((condition) ? (void)0 : assertion_failed(#condition, module, __LINE__))

// A signal that asked the process to end (SIGINT, SIGTERM, SIGHUP), noted by
// the handler; 0 when none came.
void note_interrupt(int signal_number);
int interrupt_signal();
// Before the show's prompt a signal ends the start-up at once: one line on
// the error stream, then exit code 128 + the signal's number, through the
// exit hook, so the output files are completed.
void end_start_up_if_interrupted();
// The signal's name for messages ("SIGTERM"), usable in a signal handler.
const char* interrupt_name(int signal_number);
