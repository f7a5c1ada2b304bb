/*
 * Answers questions about paths and opens data files through POSIX calls. Opening works on one
 * descriptor throughout: it is opened without blocking, checked to be a regular file, switched
 * back to blocking and wrapped in a stream. The other functions hold no state and turn a failed
 * call into false, an empty string or a missing status.
 */
#include "os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

std::FILE* os_open_regular_file(const char* name, std::string* why) {
    // O_NONBLOCK: a FIFO with no writer would otherwise hold the open; the
    // flag is dropped again before any read.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return nullptr;
    }
    // The descriptor is examined, not the name, so the answer holds for the very file that was
    // opened.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // Saved because strerror and close may change errno before the caller reads it.
        const int e = errno;
        if (why) *why = std::strerror(e);
        ::close(fd);
        errno = e;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        const bool directory = S_ISDIR(st.st_mode);
        if (why) *why = directory ? "is a directory" : "not a regular file";
        errno = directory ? EISDIR : EINVAL;
        return nullptr;
    }
    // F_SETFL replaces the status flags as a whole, so the current ones are read first and only
    // O_NONBLOCK is cleared.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int e = errno;
        if (why) *why = std::strerror(e);
        ::close(fd);
        errno = e;
        return nullptr;
    }
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        const int e = errno;
        if (why) *why = std::strerror(e);
        ::close(fd);
        errno = e;
    }
    // On success the stream owns the descriptor, and fclose closes both.
    return f;
}

os_file_status os_status(const std::string& path) {
    os_file_status status;
    struct stat st;
    // Every stat failure ends as missing, a directory that may not be searched included.
    if (stat(path.c_str(), &st) != 0) return status;
    status.kind = S_ISREG(st.st_mode)   ? os_file_kind::regular
                  : S_ISDIR(st.st_mode) ? os_file_kind::directory
                                        : os_file_kind::other;
    status.size = static_cast<int64_t>(st.st_size);
    return status;
}

bool os_readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool os_writable_directory(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK) == 0;
}

bool os_close_descriptor(int descriptor) { return ::close(descriptor) == 0; }

std::string os_current_directory() {
    char dir[PATH_MAX];
    return getcwd(dir, sizeof dir) ? std::string(dir) : std::string();
}

bool os_change_directory(const std::string& path, std::string& why) {
    if (chdir(path.c_str()) == 0) return true;
    why = std::strerror(errno);
    return false;
}

std::string os_canonical_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}
