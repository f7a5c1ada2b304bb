#pragma once
// Shared by the fuzz targets: loaders that take a file name get their input
// through a scratch file, and the show's designed fatal ends (assertions,
// driver exits) jump back to the target instead of ending the process, so a
// designed refusal counts as handled input, not as a crash.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fatal.h"

namespace fuzz {

// A per-process scratch file holding `data`; returns its path. It lives in
// memory (/dev/shm) when the machine has it, so a run is not bound by disk.
const std::string& write_scratch(const uint8_t* data, size_t size, const char* suffix);
// A per-process scratch directory (created on first use).
const std::string& scratch_dir();

// What a loader says on the console is read back from text memory.
// Text row `row` of the simulated screen, trailing blanks dropped.
std::string console_row(int row);

extern sigjmp_buf designed_end;
// Arms the jump back for the next designed end.
void arm_designed_end();
// Allocations made between these are not reported by LeakSanitizer: a
// designed end leaves behind what was allocated before it, as the show does
// when it ends there. Targets check their normal paths themselves with
// ge_live_bytes().
void ignore_leaks_begin();
void ignore_leaks_end();

}  // namespace fuzz

// Runs `body` with designed ends caught; evaluates to true when the body
// ended the way the show ends on purpose (an assertion, a driver exit), false
// when it returned normally. What the body allocated before such an end is
// lost, as it is when the show ends there.
#define FUZZ_GUARDED(body)                           \
    ([&]() -> bool {                                 \
        fuzz::ignore_leaks_begin();                  \
        fuzz::arm_designed_end();                    \
        if (sigsetjmp(fuzz::designed_end, 0) != 0) { \
            fuzz::ignore_leaks_end();                \
            return true;                             \
        }                                            \
        body;                                        \
        set_exit_hook(nullptr);                      \
        fuzz::ignore_leaks_end();                    \
        return false;                                \
    }())
