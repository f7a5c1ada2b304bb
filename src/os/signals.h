#pragma once
// Requests from outside to end the program (the interrupt key, a request to
// terminate, the terminal going away; on a console system its close and
// break events), and what may be done from inside their handlers.

// A request's number: the exit code that reports it is 128 + the number.
using os_end_handler = void (*)(int request);

// From now on the requests to end call `handler`, which may run on any
// thread and must do only what a signal handler may. A request the parent
// chose to ignore (nohup, a background job) stays ignored; one that was
// held back and is pending arrives now.
void os_handle_end_requests(os_end_handler handler);

// A reader that went away and a file size limit become failed writes, not
// the end of the process.
void os_writes_fail_instead_of_ending();

// The request's name for messages ("SIGTERM"); safe in a handler.
const char* os_end_request_name(int request);

// `text` on the error stream unbuffered; safe in a handler.
void os_write_error_text(const char* text);

// Ends the process with `code` at once: no exit functions, no flushing.
[[noreturn]] void os_exit_at_once(int code);
