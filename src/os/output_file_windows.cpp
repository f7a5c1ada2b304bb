#include "os/output_file.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "os/windows_error.h"

namespace {

std::string failure(const std::string& name) { return name + ": " + std::strerror(set_errno_from_windows()); }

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
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(final_name, ignored);
    final_ = full.empty() ? final_name : full.string();
    const DWORD attributes = GetFileAttributesA(final_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = final_name + ": is a directory";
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
