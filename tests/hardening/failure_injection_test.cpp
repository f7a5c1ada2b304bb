// Start-up and a short show with the built data, with the n-th allocation
// made to fail, for every n the run makes. Each case runs in a forked child
// on the headless back end; the sanitizer build proves that nothing is copied
// into or out of a buffer that was not granted. Every case must end in one of
// the designed ways: a failure line and its exit code, or the show going on.
#include <gtest/gtest.h>

#include <regex.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "common/fatal.h"
#include "common/memory.h"
#include "host/headless.h"
#include "imfplay/frame_observer.h"
#include "imfplay/startup.h"
#include "platform/vga.h"
#include "state/show_state.h"

namespace {

struct run_options {
    const char* argument = "7";  // scene 7 first: its draws allocate every frame
    uint32_t frames = 4;         // Escape after this many presented frames; 0: none
    uint32_t fail_at = 0;        // 0: no allocation fails
};

struct run_result {
    int code = -1;
    std::string output;  // console and error stream, in the order written
    // The child's report after a normal end.
    uint32_t allocations = 0;
    int32_t scene_time = -1;
    uint32_t frames = 0;
    size_t live_bytes = 0;
};

headless_host* g_host = nullptr;
void stop_host() { g_host->stop(); }

[[noreturn]] void child(const run_options& options, int out_fd) {
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    close(out_fd);
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // keeps the console and error lines in order
    if (chdir(GOODENOUGH_DATA) != 0) std::_Exit(101);

    static headless_host host;
    g_host = &host;
    set_platform_backends(host.backends());
    set_exit_hook(stop_host);
    frame_observer_config observer;
    observer.frames_limit = options.frames;
    if (!frame_observer_open(observer)) std::_Exit(102);

    demo_options demo;
    demo.has_argument = true;
    demo.argument = options.argument;
    demo.seed_given = true;
    demo.seed = 1;
    const uint32_t before = alloc_count();
    alloc_fail_at(options.fail_at);
    const int code = demo_main(demo);
    stop_host();
    std::printf("\nreport allocations=%u scene_time=%d frames=%u live=%zu\n", alloc_count() - before, scene_time,
                frames_presented(), ge_live_bytes());
    std::_Exit(code);
}

run_result run(const run_options& options) {
    run_result r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child(options, fds[1]);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) r.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const size_t at = r.output.rfind("\nreport ");
    if (at != std::string::npos &&
        std::sscanf(r.output.c_str() + at, "\nreport allocations=%u scene_time=%d frames=%u live=%zu\n", &r.allocations,
                    &r.scene_time, &r.frames, &r.live_bytes) == 4)
        r.output.resize(at);
    return r;
}

bool sanitizer_spoke(const std::string& output) {
    return output.find("Sanitizer") != std::string::npos || output.find("runtime error") != std::string::npos;
}

// The designed ends of a failed allocation: the step the log shows last,
// the line that follows it (what the step prints) and the exit code.
struct designed_end {
    const char* name;
    const char* pattern;  // over the whole output
    int code;
};

constexpr const char* farewell = "Remember: you are good enough\\.\n$";

const designed_end designed_ends[] = {
    // The renderer cannot be made: start-up goes on, scene 7 draws nothing.
    {"renderer", "^init demosystem\nmgl init failed\nXMS free memory.*Remember: you are good enough\\.\n$", 0},
    {"depth tile array", "^init demosystem\nfailed to allocate ztile array\nAbnormal program termination\n$", 3},
    {"depth tile", "^init demosystem\nfailed to allocate ztile [0-3]\nAbnormal program termination\n$", 3},
    // A model's text cannot be held: the designed silent end.
    {"model text", "^init demosystem\nXMS free memory: [0-9]+K\nXMS after alloc: [0-9]+K\n$", 255},
    {"model arrays",
     "^init demosystem\nXMS free memory: [0-9]+K\nXMS after alloc: [0-9]+K\n"
     "(TINYOBJ: out of memory|load_model: no memory for the triangles of [A-Za-z0-9_]+\\.obj)\n"
     "failed to load & conv 3d model\n$",
     255},
    // A material library is optional: the message, and the show goes on.
    {"material library",
     "^init demosystem\nXMS free memory: [0-9]+K\nXMS after alloc: [0-9]+K\n"
     "TINYOBJ: Failed to parse \\.mtl file: ([A-Za-z0-9_]+\\.mtl)?\n.*Remember: you are good enough\\.\n$",
     0},
    {"palette", "\nallocating coremem\nfailed to allocate (palette_a|palette_b|palette_c|work_palette)\n$", 1},
    {"image buffer A", "\nallocating coremem\nfailed to allocate \n$", 1},
    {"fb", "\nallocating coremem\nfailed to allocate fb\n$", 1},
    {"image buffers B and C", "\nloading pcx\\.\\.\\.\nfailed to allocate (credits|city) buffer\n$", 1},
    {"vga_buffer", "\nallocating screens\nfailed to alloc vga buffer\n$", 0},
    // Any other allocation (a texture, a name) has a designed way round it.
    {"the show goes on", "^init demosystem\nXMS free memory.*Remember: you are good enough\\.\n$", 0},
};

// POSIX extended expressions over the whole output ("." also matches a
// line end).
bool matches(const std::string& text, const char* pattern) {
    regex_t re;
    if (regcomp(&re, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
        ADD_FAILURE() << "bad pattern " << pattern;
        return false;
    }
    const bool found = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return found;
}

const designed_end* classify(const run_result& r) {
    for (const designed_end& end : designed_ends)
        if (matches(r.output, end.pattern)) return &end;
    return nullptr;
}

TEST(failure_injection, a_run_without_failures_allocates_per_frame_only_in_scene7_and_frees_everything) {
    // From the default start nothing is allocated per frame.
    const run_result short_run = run({"", 3, 0});
    const run_result longer_run = run({"", 40, 0});
    ASSERT_EQ(short_run.code, 0) << short_run.output;
    ASSERT_EQ(longer_run.code, 0) << longer_run.output;
    EXPECT_EQ(short_run.allocations, longer_run.allocations);
    // Scene 7 makes and releases one checkerboard (record and texels) a draw.
    const run_result four = run({"7", 4, 0});
    const run_result ten = run({"7", 10, 0});
    ASSERT_EQ(four.code, 0) << four.output;
    EXPECT_EQ(ten.allocations - four.allocations, 2u * (ten.frames - four.frames));
    for (const run_result* r : {&short_run, &longer_run, &four, &ten}) {
        EXPECT_TRUE(matches(r->output, farewell)) << r->output;
        EXPECT_EQ(r->live_bytes, 0u) << "allocations still held after shutdown";
        EXPECT_FALSE(sanitizer_spoke(r->output)) << r->output;
    }
}

TEST(failure_injection, every_allocation_of_start_up_and_a_short_show_fails_into_a_designed_end) {
    const run_result clean = run({});
    ASSERT_EQ(clean.code, 0) << clean.output;
    ASSERT_GT(clean.allocations, 0u);
    std::map<std::string, int> seen;
    for (uint32_t n = 1; n <= clean.allocations; ++n) {
        const run_result r = run({"7", 4, n});
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(clean.allocations));
        ASSERT_FALSE(sanitizer_spoke(r.output)) << r.output;
        const designed_end* end = classify(r);
        ASSERT_NE(end, nullptr) << "exit " << r.code << ", output:\n" << r.output;
        EXPECT_EQ(r.code, end->code) << end->name << "\n" << r.output;
        ++seen[end->name];
    }
    // Every designed end is reached by some allocation of this run.
    for (const designed_end& end : designed_ends) EXPECT_GT(seen[end.name], 0) << end.name;
    // One allocation past the last changes nothing.
    const run_result beyond = run({"7", 4, clean.allocations + 1});
    EXPECT_EQ(beyond.code, 0);
    EXPECT_EQ(beyond.allocations, clean.allocations);
}

TEST(failure_injection, without_a_renderer_scene7_draws_nothing_and_still_ends_on_time) {
    // The renderer's colour buffer is the first allocation of the program.
    const run_result r = run({"7", 0, 1});
    ASSERT_EQ(r.code, 0) << r.output;
    ASSERT_NE(r.output.find("mgl init failed\n"), std::string::npos) << r.output;
    EXPECT_TRUE(matches(r.output, farewell)) << r.output;
    EXPECT_EQ(r.scene_time, 1501);  // the first frame past 1500 ends the show
    EXPECT_EQ(r.frames, 1u);        // only the entry actions' blank frame was shown
    EXPECT_FALSE(sanitizer_spoke(r.output)) << r.output;
}

}  // namespace
