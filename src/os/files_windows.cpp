#include "os/files.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "os/windows_error.h"

namespace {

std::FILE* refuse(std::string* why, int error, const char* reason) {
    if (why) *why = reason ? reason : std::strerror(error);
    errno = error;
    return nullptr;
}

}  // namespace

std::FILE* os_open_regular_file(const char* name, std::string* why) {
    // A directory cannot be opened as a file here, so it is named first.
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse(why, EISDIR, "is a directory");
    // Shared for reading and writing like the C library's own opens; a pipe
    // or a device (CON, NUL, COM1) opens at once and is then turned away.
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return refuse(why, set_errno_from_windows(), nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        return refuse(why, EINVAL, "not a regular file");
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int e = errno;
        CloseHandle(file);
        return refuse(why, e, nullptr);
    }
    std::FILE* f = _fdopen(fd, "rb");
    if (!f) {
        const int e = errno;
        _close(fd);
        return refuse(why, e, nullptr);
    }
    return f;
}

os_file_status os_status(const std::string& path) {
    os_file_status status;
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return status;
    status.kind = (st.st_mode & _S_IFMT) == _S_IFREG   ? os_file_kind::regular
                  : (st.st_mode & _S_IFMT) == _S_IFDIR ? os_file_kind::directory
                                                       : os_file_kind::other;
    status.size = static_cast<int64_t>(st.st_size);
    return status;
}

bool os_readable(const std::string& path) { return _access(path.c_str(), 4) == 0; }

bool os_writable_directory(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           _access(path.c_str(), 2) == 0;
}

bool os_close_descriptor(int descriptor) { return _close(descriptor) == 0; }

std::string os_current_directory() {
    const DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (size == 0) return {};
    std::string dir(size, '\0');
    const DWORD n = GetCurrentDirectoryA(size, dir.data());
    if (n == 0 || n >= size) return {};
    dir.resize(n);
    return dir;
}

bool os_change_directory(const std::string& path, std::string& why) {
    if (SetCurrentDirectoryA(path.c_str())) return true;
    why = std::strerror(set_errno_from_windows());
    return false;
}

std::string os_canonical_path(const std::string& path) {
    // The system's own full name ("." and ".." resolved as Windows resolves
    // them, by the name), in the narrow calls' code page: std::filesystem
    // would hand it back in UTF-8 whatever the code page is.
    const DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::string full(size, '\0');
    const DWORD n = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
    if (n == 0 || n >= size || GetFileAttributesA(full.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    full.resize(n);
    return full;
}
