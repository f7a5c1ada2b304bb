#include "os/modules.h"

#include <cstddef>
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

// The folders a program is installed in carry their own access rules; the
// module is taken from where the program was put.
bool os_trusted_module_place(const std::string&, std::string&) { return true; }

void os_close_library(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

namespace {

bool within(size_t size, uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; }

}  // namespace

// A whole PE image: the headers and every section's bytes inside the file.
bool os_check_module_image(const unsigned char* bytes, size_t size, std::string& why) {
    IMAGE_DOS_HEADER dos;
    if (size < sizeof dos || std::memcmp(bytes, "MZ", 2) != 0) {
        why = "not a DLL";
        return false;
    }
    std::memcpy(&dos, bytes, sizeof dos);
    IMAGE_NT_HEADERS nt;
    if (dos.e_lfanew < 0 || !within(size, static_cast<uint64_t>(dos.e_lfanew), sizeof nt)) {
        why = "truncated or damaged (its headers lie outside the file)";
        return false;
    }
    std::memcpy(&nt, bytes + dos.e_lfanew, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE || !(nt.FileHeader.Characteristics & IMAGE_FILE_DLL)) {
        why = "not a DLL";
        return false;
    }
    const uint64_t sections = static_cast<uint64_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS, OptionalHeader) +
                              nt.FileHeader.SizeOfOptionalHeader;
    if (!within(size, sections, uint64_t{nt.FileHeader.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER))) {
        why = "truncated (its section table lies outside the file)";
        return false;
    }
    for (unsigned i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        std::memcpy(&section, bytes + sections + i * sizeof section, sizeof section);
        if (section.SizeOfRawData != 0 && !within(size, section.PointerToRawData, section.SizeOfRawData)) {
            why = "truncated (" + std::to_string(size) + " bytes; a section ends at " +
                  std::to_string(uint64_t{section.PointerToRawData} + section.SizeOfRawData) + ")";
            return false;
        }
    }
    return true;
}
