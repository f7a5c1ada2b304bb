/*
 * Points descriptor 2 elsewhere while a duplicate remembers the old target, then puts that
 * duplicate back.
 */
#include "os/terminal.h"

#include <fcntl.h>
#include <unistd.h>

bool os_is_terminal(std::FILE* stream) { return stream && isatty(fileno(stream)); }

int64_t os_silence_error_stream() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Without a saved duplicate the stream is left alone, since nothing could bring it back.
    if (saved >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
    return saved;
}

int64_t os_divert_error_stream(std::FILE* to) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (saved >= 0 && dup2(fileno(to), STDERR_FILENO) < 0) {
        close(saved);
        return -1;
    }
    return saved;
}

void os_restore_error_stream(int64_t saved) {
    if (saved < 0) return;
    // Text buffered meanwhile still goes to the temporary target.
    std::fflush(stderr);
    dup2(static_cast<int>(saved), STDERR_FILENO);
    close(static_cast<int>(saved));
}
