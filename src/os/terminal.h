#pragma once
// The terminal the program was started from.

#include <cstdint>
#include <cstdio>

// Whether `stream` goes to a terminal (which can take a line rewritten in
// place).
bool os_is_terminal(std::FILE* stream);

// Sends the error stream nowhere (flushed first), for a library that
// writes its own diagnostics while it is set up; the result is what
// os_restore_error_stream needs to undo it.
int64_t os_silence_error_stream();
// The same into `to` instead, for a library whose diagnostics are read back
// and said in the program's own words.
int64_t os_divert_error_stream(std::FILE* to);
void os_restore_error_stream(int64_t saved);
