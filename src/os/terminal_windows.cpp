/*
 * Saves, replaces and restores descriptor 2 through the C runtime's own descriptor calls, with NUL
 * as the sink.
 */
#include "os/terminal.h"

#include <fcntl.h>
#include <io.h>

bool os_is_terminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)); }

int64_t os_silence_error_stream() {
    std::fflush(stderr);
    const int saved = _dup(2);
    const int null_fd = _open("NUL", _O_WRONLY | _O_NOINHERIT);
    if (saved >= 0 && null_fd >= 0) _dup2(null_fd, 2);
    // Descriptor 2 has its own duplicate by now.
    if (null_fd >= 0) _close(null_fd);
    return saved;
}

int64_t os_divert_error_stream(std::FILE* to) {
    std::fflush(stderr);
    const int saved = _dup(2);
    if (saved >= 0 && _dup2(_fileno(to), 2) < 0) {
        _close(saved);
        return -1;
    }
    return saved;
}

void os_restore_error_stream(int64_t saved) {
    // Negative means that the stream was never replaced, so there is nothing to undo.
    if (saved < 0) return;
    std::fflush(stderr);
    _dup2(static_cast<int>(saved), 2);
    _close(static_cast<int>(saved));
}
