#include "os/modules.h"

#include <cstdint>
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

bool os_check_module_image(const unsigned char* bytes, size_t size, std::string& why) {
    // A PE image for x86-64: the headers and every section's data lie within
    // the file.
    auto read32 = [&](size_t at) -> uint32_t {
        uint32_t v = 0;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    auto read16 = [&](size_t at) -> uint16_t {
        uint16_t v = 0;
        std::memcpy(&v, bytes + at, 2);
        return v;
    };
    if (size < 64 || bytes[0] != 'M' || bytes[1] != 'Z') {
        why = "not a Windows module";
        return false;
    }
    const size_t pe = read32(60);
    if (pe > size || size - pe < 24 || std::memcmp(bytes + pe, "PE\0\0", 4) != 0) {
        why = "not a Windows module";
        return false;
    }
    if (read16(pe + 4) != IMAGE_FILE_MACHINE_AMD64) {
        why = "a module for another processor";
        return false;
    }
    const size_t sections = read16(pe + 6), optional = read16(pe + 20);
    const size_t table = pe + 24 + optional;
    if (table > size || (size - table) / 40 < sections) {
        why = "a truncated module";
        return false;
    }
    for (size_t i = 0; i < sections; ++i) {
        const uint64_t raw_size = read32(table + 40 * i + 16), raw_at = read32(table + 40 * i + 20);
        if (raw_at + raw_size > size) {
            why = "a truncated module";
            return false;
        }
    }
    return true;
}

// The folders a program is installed in carry their own access rules; the
// module is taken from where the program was put.
bool os_trusted_module_place(const std::string&, std::string&) { return true; }

void os_close_library(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}
