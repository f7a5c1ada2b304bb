#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

std::FILE* open_regular_file(const char* name, std::string* why) {
    // O_NONBLOCK: a FIFO with no writer would otherwise hold the open; the
    // flag is dropped again before any read.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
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
    return f;
}

namespace {

// The length of the well-formed UTF-8 sequence at `p` that is not a C1
// control (U+0080..U+009F), or 0.
size_t printable_sequence(const unsigned char* p) {
    const unsigned char c = p[0];
    size_t n = 0;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    else return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;  // a NUL ends the check too
    if (c == 0xC2 && p[1] < 0xA0) return 0;   // C1 controls
    if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogates
    if (c == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // past U+10FFFF
    return n;
}

}  // namespace

std::string printable_name(const char* name) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    while (*p) {
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
            ++p;
            continue;
        }
        if (c >= 0x80) {
            if (const size_t n = printable_sequence(p)) {
                out.append(reinterpret_cast<const char*>(p), n);
                p += n;
                continue;
            }
        }
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case 0x1B: out += "\\e"; break;
            default: {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
        ++p;
    }
    return out;
}

std::string file_error(const std::string& name) { return name + ": " + std::strerror(errno); }

std::string absolute_name(const std::string& name) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(name, ignored);
    return full.empty() ? name : full.string();
}

namespace {

// What a chain of symbolic links at `path` ends at, the last one possibly
// missing: the rename must replace the file a link points at, as a plain
// open for writing would have written it, not the link. A loop is left
// as it stands; the create then fails on it and says so.
std::string through_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return path;
        target[n] = 0;
        if (target[0] == '/') {
            path = target;
        } else {
            path = path.substr(0, path.rfind('/') + 1) + target;
        }
    }
    return path;
}

}  // namespace

output_file::~output_file() { abandon(); }

bool output_file::begin(const std::string& final_name, std::string& error) {
    abandon();
    if (final_name.empty()) {
        error = "an output file needs a name";
        return false;
    }
    // Absolute: the show changes into its data directory after its outputs
    // are opened, and they are renamed into place at the end.
    given_ = final_name;
    final_ = through_links(absolute_name(final_name));
    struct stat st;
    if (stat(final_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            error = final_name + ": is a directory";
            return false;
        }
        // A device or a FIFO: there is nothing to rename over. A FIFO
        // nobody reads would block the open for ever. The probe's write end
        // stays open until the output is done: closed now, it would hand
        // the reader its end of file before the writer's own open, and that
        // open would then wait for a reader that has gone.
        if (S_ISFIFO(st.st_mode)) {
            held_ = ::open(final_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (held_ < 0) {
                error =
                    given_ + (errno == ENXIO ? ": nobody reads the FIFO" : ": " + std::string(std::strerror(errno)));
                return false;
            }
        }
        direct_ = true;
        writing_ = final_;
        return true;
    }
    // Created as a plain create would create the final file, so the mode
    // mask applies as usual (mkstemp's private mode would have to be undone,
    // and the mask can only be read by setting it, which races with other
    // threads' creates). O_EXCL makes the name ours and follows no link.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0;; ++attempt) {
        std::string temporary = final_ + ".part-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            direct_ = false;
            writing_ = std::move(temporary);
            return true;
        }
        if (errno != EEXIST || attempt == 100) break;
    }
    error = file_error(final_name);
    final_.clear();
    return false;
}

void output_file::release() {
    if (held_ >= 0) ::close(held_);
    held_ = -1;
}

bool output_file::commit(std::string& error) {
    release();
    if (writing_.empty()) return true;
    if (!direct_ && std::rename(writing_.c_str(), final_.c_str()) != 0) {
        error = file_error(given_);
        abandon();
        return false;
    }
    writing_.clear();
    return true;
}

void output_file::abandon() {
    release();
    if (!writing_.empty() && !direct_) ::unlink(writing_.c_str());
    writing_.clear();
}

namespace {
char g_partial[4096];
volatile std::sig_atomic_t g_partial_set = 0;
}  // namespace

void set_partial_output(const char* path) {
    g_partial_set = 0;
    if (!path || !*path || std::strlen(path) >= sizeof g_partial) return;
    std::memcpy(g_partial, path, std::strlen(path) + 1);
    g_partial_set = 1;
}

void remove_partial_output() {
    if (g_partial_set) ::unlink(g_partial);
}
