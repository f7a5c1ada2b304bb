#include "os/output_file.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "os/names.h"
#include "os/windows_error.h"

namespace {

std::string failure(const std::string& name) {
    return printable_name(name.c_str()) + ": " + std::strerror(set_errno_from_windows());
}

// `name` made absolute by the system, in the same code page as every other
// narrow call here (std::filesystem would hand it back in UTF-8 whatever
// the code page); unchanged when the system cannot.
std::string full_path_name(const std::string& name) {
    const DWORD size = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::string full(size, '\0');
    const DWORD n = GetFullPathNameA(name.c_str(), size, full.data(), nullptr);
    if (n == 0 || n >= size) return name;
    full.resize(n);
    return full;
}

// Whether `name` opens as something else than a file on a disk. Opened for
// no access at all, which neither blocks nor changes anything.
bool is_device(const std::string& name) {
    HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type != FILE_TYPE_DISK;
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
    final_ = full_path_name(final_name);
    const DWORD attributes = GetFileAttributesA(final_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = printable_name(final_name.c_str()) + ": is a directory";
        return false;
    }
    // A device (NUL, CON, a pipe): there is nothing to rename over. Its name
    // names it in any directory, so it is written as the user gave it.
    if (is_device(final_name)) {
        direct_ = true;
        writing_ = final_name;
        return true;
    }
    // CREATE_NEW makes the name ours; the file takes the directory's
    // permissions as any file created there would.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0;; ++attempt) {
        std::string temporary =
            final_ + ".part-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++);
        HANDLE file =
            CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            direct_ = false;
            writing_ = std::move(temporary);
            return true;
        }
        const DWORD why = GetLastError();
        if ((why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS) || attempt == 100) break;
    }
    error = failure(final_name);
    final_.clear();
    return false;
}

int output_file::open_descriptor(std::string& error) {
    // A device as it stands; the temporary file from its start.
    const int fd = _open(writing_.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT | (direct_ ? 0 : _O_TRUNC));
    if (fd < 0) error = printable_name(given_.c_str()) + ": " + std::strerror(errno);
    return fd;
}

std::FILE* output_file::open_stream(std::string& error) {
    const int fd = open_descriptor(error);
    if (fd < 0) return nullptr;
    std::FILE* stream = _fdopen(fd, "wb");
    if (!stream) {
        error = printable_name(given_.c_str()) + ": " + std::strerror(errno);
        _close(fd);
    }
    return stream;
}

// Nothing is held open between begin and commit on Windows.
void output_file::release() { held_ = -1; }

bool output_file::commit(std::string& error) {
    release();
    if (writing_.empty()) return true;
    // rename() on Windows refuses an existing target: the finished file
    // replaces an earlier one in one step, as on other systems.
    if (!direct_ &&
        !MoveFileExA(writing_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = failure(given_);
        abandon();
        return false;
    }
    writing_.clear();
    return true;
}

void output_file::abandon() {
    release();
    if (!writing_.empty() && !direct_) DeleteFileA(writing_.c_str());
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

// The console's handlers run on a thread of their own, where any call may be
// made.
void remove_partial_output() {
    if (g_partial_set) DeleteFileA(g_partial);
}
