#include "os/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

std::string failure(const std::string& name) { return name + ": " + std::strerror(errno); }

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
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(final_name, ignored);
    final_ = through_links(full.empty() ? final_name : full.string());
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
    error = failure(final_name);
    final_.clear();
    return false;
}

void output_file::release() {
    if (held_ >= 0) ::close(static_cast<int>(held_));
    held_ = -1;
}

bool output_file::commit(std::string& error) {
    release();
    if (writing_.empty()) return true;
    if (!direct_ && std::rename(writing_.c_str(), final_.c_str()) != 0) {
        error = failure(given_);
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
