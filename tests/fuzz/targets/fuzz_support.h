#pragma once
// Shared by the fuzz targets: loaders that take a file name get their input
// through a scratch file, and the show's designed fatal ends (assertions,
// driver exits) jump back to the target instead of ending the process, so a
// designed refusal counts as handled input, not as a crash.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A per-process scratch file holding `data`; returns its path.
const std::string& write_scratch(const uint8_t* data, size_t size, const char* suffix);

extern sigjmp_buf designed_end;
extern int designed_end_code;
// Arms the jump; call the loader only when it returned 0.
void arm_designed_end();

}  // namespace fuzz

// Runs `body` with designed ends caught; evaluates to the exit code the show
// would have ended with, or -1 when the body returned normally.
#define FUZZ_GUARDED(body)                         \
    ([&]() -> int {                                \
        fuzz::arm_designed_end();                  \
        if (sigsetjmp(fuzz::designed_end, 0) != 0) \
            return fuzz::designed_end_code;        \
        body;                                      \
        return -1;                                 \
    }())
