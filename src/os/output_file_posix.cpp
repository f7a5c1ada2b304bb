#include "os/output_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "os/names.h"

namespace {

std::string failure(const std::string& name, int error_number) {
    return printable_name(name.c_str()) + ": " + std::strerror(error_number);
}

// What a chain of symbolic links at `path` ends at, the last one possibly
// missing: the rename must replace the file a link points at, as a plain
// open for writing would have written it, not the link. The kernel has
// followed the same chain by then (the start's check), so loops and links
// it would not follow are refused before this.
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

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Twelve letters and digits nobody can guess (sixty bits from the kernel),
// so no other user can take the temporary names before us.
bool random_word(std::string& word) {
    unsigned char bytes[12];
    if (getentropy(bytes, sizeof bytes) != 0) return false;
    static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    word.clear();
    for (unsigned char b : bytes) word += letters[b % 32];
    return true;
}

// A temporary name in `dir` for the final name `base`: "BASE.part-XXXX"
// while that fits the directory's name limit, a short one otherwise.
std::string temporary_name(const std::string& dir, const std::string& base, const std::string& word) {
    const std::string descriptive = base + ".part-" + word;
    long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    if (descriptive.size() <= static_cast<size_t>(limit)) return dir + "/" + descriptive;
    return dir + "/.goodenough-" + word + ".part";
}

bool write_all(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// The finished temporary file's bytes over the final file's, through the
// descriptor the start opened it with.
bool copy_in_place(int from, int to) {
    if (lseek(from, 0, SEEK_SET) != 0 || ftruncate(to, 0) != 0 || lseek(to, 0, SEEK_SET) != 0) return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return fsync(to) == 0 || errno == EINVAL;
        if (!write_all(to, buffer, static_cast<size_t>(n))) return false;
    }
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
    // are opened, and they are put in place at the end.
    given_ = final_name;
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(final_name, ignored);
    const std::string absolute = full.empty() ? final_name : full.string();
    replaced_mode_ = replaced_owner_ = replaced_group_ = -1;
    in_place_ = false;
    struct stat st;
    if (stat(absolute.c_str(), &st) != 0) {
        // Missing is the usual case; anything else (a loop, a directory on
        // the way that cannot be searched) a plain open would meet too.
        if (errno != ENOENT) {
            error = failure(final_name, errno);
            return false;
        }
    } else if (S_ISDIR(st.st_mode)) {
        error = printable_name(final_name.c_str()) + ": is a directory";
        return false;
    } else if (!S_ISREG(st.st_mode)) {
        // A device or a FIFO: there is nothing to rename over. A FIFO
        // nobody reads would block the open for ever. The probe's write end
        // stays open until the output is done: closed now, it would hand
        // the reader its end of file before the writer's own open, and that
        // open would then wait for a reader that has gone.
        if (S_ISFIFO(st.st_mode)) {
            held_ = ::open(absolute.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (held_ < 0) {
                error = errno == ENXIO ? printable_name(final_name.c_str()) + ": nobody reads the FIFO"
                                       : failure(final_name, errno);
                return false;
            }
        }
        final_ = absolute;
        direct_ = true;
        writing_ = final_;
        return true;
    } else {
        // The file to be replaced, opened as a shell's redirection would
        // open it (without truncating): the kernel says whether this user
        // may write it and whether the links on the way may be followed.
        const int fd = ::open(absolute.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = failure(final_name, errno);
            return false;
        }
        struct stat opened;
        if (fstat(fd, &opened) != 0) {
            error = failure(final_name, errno);
            ::close(fd);
            return false;
        }
        replaced_mode_ = opened.st_mode & 07777;
        replaced_owner_ = opened.st_uid;
        replaced_group_ = opened.st_gid;
        if (opened.st_nlink > 1) {
            in_place_ = true;
            held_ = fd;
        } else {
            ::close(fd);
        }
    }
    final_ = through_links(absolute);
    const std::string dir = directory_of(final_);
    if (replaced_mode_ >= 0 && !in_place_) {
        // In a sticky directory only the file's or the directory's owner may
        // replace it: refused now rather than after the whole capture.
        struct stat d;
        const uid_t me = geteuid();
        if (stat(dir.c_str(), &d) == 0 && (d.st_mode & S_ISVTX) && me != 0 && me != d.st_uid &&
            me != static_cast<uid_t>(replaced_owner_)) {
            error = failure(final_name, EPERM) + " (another user's file in a sticky directory cannot be replaced)";
            release();
            return false;
        }
    }
    // Created as a plain create would create the final file, so the mode
    // mask applies as usual; a replacement is never more open than the file
    // it replaces while it is written. O_EXCL makes the name ours and
    // follows no link.
    const mode_t mode = replaced_mode_ >= 0 ? static_cast<mode_t>(replaced_mode_ & 0666) : 0666;
    const std::string base = final_.substr(final_.rfind('/') + 1);
    int why = EEXIST;
    for (int attempt = 0; attempt < 100 && why == EEXIST; ++attempt) {
        std::string word;
        if (!random_word(word)) {
            why = errno;
            break;
        }
        std::string temporary = temporary_name(dir, base, word);
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary_ = fd;
            direct_ = false;
            writing_ = std::move(temporary);
            return true;
        }
        why = errno;
    }
    error = failure(final_name, why);
    release();
    final_.clear();
    return false;
}

int output_file::open_descriptor(std::string& error) {
    const int fd = direct_ ? ::open(writing_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)
                           : fcntl(static_cast<int>(temporary_), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) error = failure(given_, errno);
    else if (!direct_ && lseek(fd, 0, SEEK_SET) != 0) {
        error = failure(given_, errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::FILE* output_file::open_stream(std::string& error) {
    const int fd = open_descriptor(error);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        error = failure(given_, errno);
        ::close(fd);
    }
    return stream;
}

void output_file::release() {
    if (held_ >= 0) ::close(static_cast<int>(held_));
    held_ = -1;
    if (temporary_ >= 0) ::close(static_cast<int>(temporary_));
    temporary_ = -1;
}

bool output_file::commit(std::string& error) {
    if (writing_.empty()) {
        release();
        return true;
    }
    if (direct_) {
        release();
        writing_.clear();
        return true;
    }
    const int temporary = static_cast<int>(temporary_);
    if (in_place_) {
        if (!copy_in_place(temporary, static_cast<int>(held_))) {
            error = failure(given_, errno) + " (written in place, as its other links share it: it is incomplete)";
            abandon();
            return false;
        }
        abandon();  // the temporary file has been copied
        return true;
    }
    if (replaced_mode_ >= 0) {
        // The owner first: a change of owner clears the set-ID bits.
        if (geteuid() == 0 &&
            fchown(temporary, static_cast<uid_t>(replaced_owner_), static_cast<gid_t>(replaced_group_)) != 0) {
            error = failure(given_, errno);
            abandon();
            return false;
        }
        if (fchmod(temporary, static_cast<mode_t>(replaced_mode_ & 0777)) != 0) {
            error = failure(given_, errno);
            abandon();
            return false;
        }
    }
    if (std::rename(writing_.c_str(), final_.c_str()) != 0) {
        error = failure(given_, errno);
        abandon();
        return false;
    }
    release();
    writing_.clear();
    return true;
}

void output_file::abandon() {
    release();
    if (!writing_.empty() && !direct_) ::unlink(writing_.c_str());
    writing_.clear();
    direct_ = false;
    in_place_ = false;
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
