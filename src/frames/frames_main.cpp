// goodenough, frames only: the show headless on its virtual clock with the
// frame log, for machines where only a compiler is at hand (a cross build
// checked under an emulator). Sound, captures and the window belong to the
// full program; their options are refused here, in words.

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/fatal.h"
#include "host/headless.h"
#include "imfplay/frame_observer.h"
#include "imfplay/startup.h"
#include "platform/backend.h"
#include "platform/vga.h"

namespace {

headless_host* g_host = nullptr;
bool g_output_failed = false;

// Any end of the process: the clock stops, then the frame log is completed;
// a log that could not be written makes the exit code non-zero.
void stop_back_ends() {
    if (g_host) g_host->stop();
    std::string error;
    if (!frame_observer_finish(error)) {
        std::fprintf(stderr, "goodenough: cannot write the frame log %s\n", error.c_str());
        g_output_failed = true;
    }
}

// SIGINT and SIGTERM: the Escape that ends the show through its shutdown.
void on_signal(int sig) {
    note_interrupt(sig);
    request_quit();
}

// The full program's options that need what this build leaves out.
constexpr const char* full_build_options[] = {
    "--wav",   "--record", "--video",        "--video-height", "--video-fps", "--opl",   "--fullscreen",
    "--scale", "--vsync",  "--audio-buffer", "music-dump",     "pcx2png",     "obj-info"};

const char* full_build_option(const char* word) {
    for (const char* name : full_build_options) {
        const size_t n = std::strlen(name);
        if (std::strncmp(word, name, n) == 0 && (word[n] == 0 || word[n] == '=')) return name;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    for (int i = 1; i < argc; ++i) {
        if (const char* name = full_build_option(argv[i])) {
            std::fprintf(stderr, "goodenough: %s needs the full build; this one plays the show's frames only\n", name);
            return 1;
        }
    }
    CLI::App app{"goodenough (frames only) - the show headless on its virtual clock, with its frame log", "goodenough"};
    app.set_version_flag("--version",
                         std::string("goodenough ") + GOODENOUGH_VERSION +
                             " (frames only)\nLicence: GPL-2.0-or-later; this is free software, and there is NO "
                             "WARRANTY.");
    demo_options demo;
    frame_observer_config observer;
    bool headless = true;
    std::string data_dir, first;
    uint32_t seed = 0;
    app.add_option("FIRST", first, "first scene \"0\"..\"8\", or \"p\" for the presentation start");
    app.add_flag("--headless", headless, "accepted for the full program's command lines: this build is headless");
    app.add_option("--frames", observer.frames_limit, "press Escape after the N-th presented frame")
        ->check(CLI::Range(1u, UINT32_MAX));
    auto* seed_opt = app.add_option("--seed", seed, "seed of the random generator (default: the time)");
    app.add_option("--data", data_dir, "read the data files from DIR");
    app.add_option("--frame-log", observer.frame_log_path, "write one line per presented frame to FILE")
        ->check(CLI::Validator(
            [](std::string& name) { return name.empty() ? std::string("an empty name cannot hold the output") : ""; },
            "NAME"));
    app.add_option("--xms-kb", demo.xms_kb, "free extended memory of the simulated XMS driver in KB (0: no driver)");
    CLI11_PARSE(app, argc, argv);

    if (!first.empty()) {
        demo.has_argument = true;
        demo.argument = first;
    }
    demo.seed_given = seed_opt->count() > 0;
    demo.seed = seed;

    headless_host host;
    g_host = &host;
    set_platform_backends(host.backends());
    observer.display_host = &host;
    // The log is opened before the change into the data directory, so a
    // relative name is the user's.
    if (!frame_observer_open(observer)) return 1;
    if (!data_dir.empty()) {
        std::error_code error;
        std::filesystem::current_path(data_dir, error);
        if (error) {
            std::fprintf(stderr, "goodenough: cannot use the data directory %s: %s\n", data_dir.c_str(),
                         error.message().c_str());
            frame_observer_abandon();
            return 1;
        }
    }
    set_exit_hook(stop_back_ends);
    const int code = demo_main(demo);
    stop_back_ends();
    set_exit_hook(nullptr);
    g_host = nullptr;
    std::fflush(nullptr);
    return g_output_failed && code == 0 ? 1 : code;
}
