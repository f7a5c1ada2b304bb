/*
 * Answers the same questions through the Windows shell and system calls, giving paths in the ANSI
 * code page. Folder names arrive as wide strings and are dropped to empty if they do not convert
 * exactly.
 */
#include "os/paths.h"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

namespace {

// A wide name from the shell in the narrow code page the program's file
// calls use; empty when it has characters that page cannot hold.
std::string narrow(const wchar_t* wide) {
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, &lossy);
    // The count includes the terminating NUL, so 1 means an empty name and 0 a failed conversion.
    if (n <= 1 || lossy) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, out.data(), n, nullptr, &lossy);
    out.resize(static_cast<size_t>(n - 1));
    return lossy ? std::string() : out;
}

std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) out = narrow(path);
    // The shell's buffer is ours to free whether or not the call succeeded; a null pointer is
    // accepted.
    CoTaskMemFree(path);
    return out;
}

}  // namespace

std::string os_executable_directory() {
    std::string exe(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return {};
        // A result that fills the buffer was cut short, so the size doubles from 260 and the call
        // is repeated, giving up once a buffer of 32768 or more is still too small.
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        if (exe.size() >= 32768) return {};
        exe.resize(exe.size() * 2);
    }
    const size_t slash = exe.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::vector<std::string> os_picture_folders() {
    const char* profile = std::getenv("USERPROFILE");
    return {known_folder(FOLDERID_Pictures), profile ? std::string(profile) : std::string()};
}

bool os_pictures_before_start_directory() { return true; }

std::tm os_local_time(std::time_t when) {
    std::tm local{};
    // Microsoft's localtime_s takes the result first, the reverse of the C standard's order.
    localtime_s(&local, &when);
    return local;
}
