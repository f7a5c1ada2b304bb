#include "os/modules.h"

#include <cstring>
#include <string>

#include "os/windows_error.h"

namespace {

std::string last_error_text(const std::string& what) {
    const DWORD code = GetLastError();
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "error " + std::to_string(code);
    return what + ": " + message;
}

}  // namespace

const char* os_module_suffix() { return ".dll"; }

void* os_open_module(const std::string& path, std::string& error) {
    // The module's own DLLs are looked for beside it first.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) error = last_error_text(path);
    return reinterpret_cast<void*>(module);
}

void* os_open_system_library(const char* name, std::string& error) {
    // Beside the executable (where the package puts them) and in the
    // system's own directory only: never the current directory or the PATH,
    // where any file of that name would be run as ours.
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) error = last_error_text(name);
    return reinterpret_cast<void*>(module);
}

void* os_find_symbol(void* library, const char* symbol) {
    if (!library) return nullptr;
    const FARPROC found = GetProcAddress(static_cast<HMODULE>(library), symbol);
    // A function's address as the portable code holds it; the caller casts
    // it back to the function's own type.
    void* address = nullptr;
    static_assert(sizeof found == sizeof address);
    std::memcpy(&address, &found, sizeof address);
    return address;
}
