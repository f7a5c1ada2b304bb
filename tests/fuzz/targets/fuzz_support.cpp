#include "fuzz_support.h"

#include <cstdio>
#include <unistd.h>

#include "common/fatal.h"

namespace fuzz {

sigjmp_buf designed_end;
int designed_end_code = 0;

namespace {
void jump_back() { siglongjmp(designed_end, 1); }
}

const std::string& write_scratch(const uint8_t* data, size_t size, const char* suffix) {
    static std::string path;
    path = "/tmp/goodenough_fuzz_" + std::to_string(getpid()) + suffix;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

void arm_designed_end() {
    designed_end_code = 0;
    set_exit_hook(jump_back);
}

}  // namespace fuzz
