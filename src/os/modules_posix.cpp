/*
 * Vets module files and wraps the dynamic loader. The image check reads ELF headers from bytes
 * already in memory, while the place check walks the real path up to the root; both explain a
 * refusal in `why`. The opening calls do not run either check themselves, so a caller wanting them
 * must make them first.
 */
#include "os/modules.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

const char* os_module_suffix() { return ".so"; }

namespace {

// Compares by subtraction because offset + length could wrap around. With size 100, offset 90 and
// length 20, only 10 bytes remain, so the answer is false.
bool within(size_t size, uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; }

}  // namespace

bool os_check_module_image(const unsigned char* bytes, size_t size, std::string& why) {
    ElfW(Ehdr) header;
    if (size < sizeof header || std::memcmp(bytes, ELFMAG, SELFMAG) != 0) {
        why = "not a shared object";
        return false;
    }
    // Copied out because the byte buffer need not be aligned for the header type.
    std::memcpy(&header, bytes, sizeof header);
    // The program's own class and byte order: an object of another
    // processor is the loader's to name, but its headers would be misread.
    constexpr unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (header.e_ident[EI_CLASS] != own_class || header.e_type != ET_DYN) {
        why = "not a shared object for this processor";
        return false;
    }
    // The entry size must match exactly, since the loop below steps through the table by sizeof
    // segment.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
        !within(size, header.e_phoff, uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)))) {
        why = "truncated or damaged (its program headers lie outside the file)";
        return false;
    }
    // An offset of 0 means the file has no section header table, which loading does not need.
    if (header.e_shoff != 0 && !within(size, header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize)) {
        why = "truncated (" + std::to_string(size) + " bytes; its section headers end at " +
              std::to_string(header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize) + ")";
        return false;
    }
    for (size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, bytes + header.e_phoff + i * sizeof segment, sizeof segment);
        // The size in the file is tested, not the size in memory, which may be larger where the
        // loader fills in zeros.
        if (segment.p_type != PT_NULL && !within(size, segment.p_offset, segment.p_filesz)) {
            why = "truncated (" + std::to_string(size) + " bytes; a segment ends at " +
                  std::to_string(segment.p_offset + segment.p_filesz) + ")";
            return false;
        }
    }
    return true;
}

bool os_trusted_module_place(const std::string& path, std::string& why) {
    std::error_code failure;
    // Links are resolved first so that the walk covers the directories that really hold the file.
    const std::filesystem::path real = std::filesystem::canonical(path, failure);
    if (failure) {
        why = failure.message();
        return false;
    }
    const uid_t me = geteuid();
    const gid_t my_group = getegid();
    // For /usr/lib/x.so this visits the file, /usr/lib, /usr and /. The root is its own parent,
    // which ends the loop after it has been checked too.
    for (std::filesystem::path at = real;; at = at.parent_path()) {
        struct stat st;
        if (stat(at.c_str(), &st) != 0) {
            why = at.string() + ": " + std::strerror(errno);
            return false;
        }
        if (st.st_uid != 0 && st.st_uid != me) {
            why = "not loaded: " + at.string() + " belongs to another user";
            return false;
        }
        const bool sticky_directory = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        // Group write counts only when the group is neither root's nor this process's effective
        // one: mode 0775 with group 0 passes, mode 0777 does not unless it is a sticky directory.
        const bool others_write =
            (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != 0 && st.st_gid != my_group);
        if (others_write && !sticky_directory) {
            why = "not loaded: other users may write " + at.string();
            return false;
        }
        if (at == at.parent_path()) return true;
    }
}

void* os_open_module(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror's text belongs to the loader and may be overwritten later, so it is copied at once.
    if (!handle) error = dlerror();
    return handle;
}

void* os_open_system_library(const char* name, std::string& error) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = dlerror();
    return handle;
}

// A null handle is stopped here because dlsym may take it as RTLD_DEFAULT and search the whole
// process.
void* os_find_symbol(void* library, const char* symbol) { return library ? dlsym(library, symbol) : nullptr; }

void os_close_library(void* library) {
    if (library) dlclose(library);
}
