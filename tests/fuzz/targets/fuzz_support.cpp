/*
 * Gives the fuzz targets scratch files, a view of the text screen and a way back from fatal ends.
 * Arming installs an exit hook that jumps to designed_end, so sigsetjmp must already have filled
 * that buffer when the hook fires.
 */
#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/fatal.h"
#include "platform/vga.h"

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_HAS_LSAN 1
#endif
#endif
#ifdef FUZZ_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace fuzz {

sigjmp_buf designed_end;

namespace {
void jump_back() { siglongjmp(designed_end, 1); }
}  // namespace

const std::string& scratch_dir() {
    static std::string dir;
    if (dir.empty()) {
        struct stat st;
        const std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        dir = base + "/goodenough_fuzz_" + std::to_string(getpid());
        mkdir(dir.c_str(), 0700);
        // Registered after dir is constructed, so at exit this runs before dir is destroyed and
        // can still read it.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
    }
    return dir;
}

const std::string& write_scratch(const uint8_t* data, size_t size, const char* suffix) {
    // Shared by all calls: the next one changes the string behind earlier references, and the same
    // suffix overwrites the same file.
    static std::string path;
    path = scratch_dir() + "/input" + suffix;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

std::string console_row(int row) {
    std::string line;
    // Each cell takes two bytes with the character first, so column 3 of row 0 is read from byte
    // 6.
    for (int col = 0; col < text_columns; ++col) line += static_cast<char>(vga.text[(row * text_columns + col) * 2]);
    const size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    return line;
}

void arm_designed_end() { set_exit_hook(jump_back); }

void ignore_leaks_begin() {
#ifdef FUZZ_HAS_LSAN
    __lsan_disable();
#endif
}

void ignore_leaks_end() {
#ifdef FUZZ_HAS_LSAN
    __lsan_enable();
#endif
}

}  // namespace fuzz
