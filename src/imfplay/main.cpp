// goodenough: the show's entry point on a modern machine.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "capture/capture.h"
#include "capture/screenshot.h"
#include "clock/tick_clock.h"
#include "common/fatal.h"
#include "common/files.h"
#include "host/desktop_module.h"
#include "host/headless.h"
#include "host/wav_writer.h"
#include "imfplay/asset_tools.h"
#include "imfplay/board_option.h"
#include "imfplay/frame_observer.h"
#include "imfplay/music_dump.h"
#include "imfplay/startup.h"
#include "music/opl_emulator.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/signals.h"
#include "platform/vga.h"

namespace {

// The exit code of every mistake on the command line.
constexpr int usage_error = 2;

host* g_host = nullptr;
board_chip* g_board = nullptr;
wav_writer* g_wav = nullptr;
bool g_output_failed = false;

void abandon_outputs();

// Any end of the process: the host stops its clock and its sound and closes
// its window, then the WAV file, the frame log and the captures are
// completed. An output that could not be completed is named, with the
// reason, and makes the exit code non-zero. A run that ended before its show
// (a refused start-up, a signal during the loading) leaves the earlier
// files under those names as they were.
void stop_back_ends() {
    if (!demo_show_reached()) {
        abandon_outputs();
        return;
    }
    if (g_host) g_host->stop();
    // A real chip holds its last note for ever: silenced at every end.
    if (g_board) g_board->finish();
    std::string error;
    if (g_wav && !g_wav->close(error)) {
        std::fprintf(stderr, "goodenough: cannot write the sound %s\n", error.c_str());
        g_output_failed = true;
    }
    if (!frame_observer_finish(error)) {
        std::fprintf(stderr, "goodenough: cannot write the frame log %s\n", error.c_str());
        g_output_failed = true;
    }
    if (capture_active() && !capture_close(error)) {
        std::fprintf(stderr, "goodenough: the capture is incomplete: %s\n", error.c_str());
        g_output_failed = true;
    }
}

// A start-up refused before the show began: what was opened for it is
// removed, so an empty file never takes the place of an earlier one.
void abandon_outputs() {
    if (g_host) g_host->stop();
    if (g_board) g_board->finish();
    if (g_wav) g_wav->abandon();
    frame_observer_abandon();
    capture_abandon();
}

// SIGINT, SIGTERM and SIGHUP (the terminal went away) alike: before the
// prompt the start-up ends at once; from the prompt on the signal is the
// Escape that ends the show through its whole shutdown.
void on_signal(int sig) {
    note_interrupt(sig);
    request_quit();
}

// The subcommands have no shutdown of their own to go through: a line, the
// half-made output removed, and 128 + the signal's number.
void on_subcommand_signal(int sig) {
    os_write_error_text("goodenough: interrupted by ");
    os_write_error_text(interrupt_name(sig));
    os_write_error_text("\n");
    remove_partial_output();
    os_exit_at_once(128 + sig);
}

// An output name must name something.
const CLI::Validator non_empty_name(
    [](std::string& name) {
        return name.empty() ? std::string("an empty name cannot hold the output") : std::string();
    },
    "NAME");

// F12 on the desktop: the picture on screen, said on the console.
void take_screenshot(const vga_state& screen) {
    std::string path;
    if (save_screenshot(screen, frames_presented(), path))
        std::fprintf(stderr, "goodenough: screenshot saved to %s\n", path.c_str());
    else std::fprintf(stderr, "goodenough: no screenshot: %s\n", path.c_str());
}

bool holds_music(const std::string& dir) { return os_readable(dir + "/music.dat"); }

// The current directory when it holds music.dat (the show's own rule), then
// the data directory installed next to the binary (../share/goodenough, so a
// relocated install works), then the one of the configured prefix; a
// relative one (the Windows package's "data") is taken beside the binary, so
// a double-clicked program finds its data wherever it was unpacked. Empty:
// stay in the current directory.
std::string installed_data_dir() {
    if (holds_music(".")) return {};
    const std::string dir = os_executable_directory();
    if (!dir.empty()) {
        const std::string beside = os_canonical_path(dir + "/../share/goodenough");
        if (!beside.empty() && holds_music(beside)) return beside;
    }
    const std::string configured = GOODENOUGH_INSTALLED_DATA;
    if (std::filesystem::path(configured).is_relative()) {
        // Joined as text: the directory's bytes stay as the system gave them.
        if (dir.empty()) return {};
        const std::string beside = os_canonical_path(dir + "/" + configured);
        return !beside.empty() && holds_music(beside) ? beside : std::string();
    }
    if (holds_music(configured)) return configured;
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // From the very start, so no signal finds the default action.
    os_handle_end_requests(on_signal);
    // A reader that went away ends the console, not the process; a file size
    // limit is a failed write like a full disk.
    os_writes_fail_instead_of_ending();
    CLI::App app{"goodenough - a real-time audiovisual show for a 320x200 VGA screen and an OPL2 chip", "goodenough"};
    app.set_version_flag("--version",
                         std::string("goodenough ") + GOODENOUGH_VERSION +
                             "\nLicence: GPL-2.0-or-later; this is free software, and there is NO WARRANTY.");
    app.allow_extras();

    demo_options demo;
    frame_observer_config observer;
    desktop_options desktop;
    bool headless = false;
    std::string data_dir, wav_path, first;
    uint32_t seed = 0;
    desktop.opl_core = default_opl_core();

    app.add_option("FIRST", first,
                   "first scene \"0\"..\"8\", or \"p\" for the presentation start (only the first character counts)");
    app.add_flag("--headless", headless,
                 "no window and no sound device; virtual clock; the start key is pressed at once");
    app.add_option("--frames", observer.frames_limit, "press Escape after the N-th presented frame")
        ->check(CLI::Validator(
            [](std::string& n) { return n.find_first_not_of("0") == std::string::npos ? "must be at least 1" : ""; },
            "N"));
    auto* seed_opt = app.add_option("--seed", seed, "seed of the random generator (default: the time)");
    app.add_option("--data", data_dir, "read the data files from DIR");
    app.add_option("--frame-log", observer.frame_log_path, "write one line per presented frame to FILE")
        ->check(non_empty_name);
    app.add_option("--xms-kb", demo.xms_kb, "free extended memory of the simulated XMS driver in KB (0: no driver)");
    app.add_flag("--fullscreen", desktop.fullscreen, "start in fullscreen (Alt+Enter or F11 toggles)");
    app.add_option("--scale", desktop.scale, "window size as a multiple of 320x240")->check(CLI::Range(1, 16));
    app.add_flag("--vsync", desktop.vsync,
                 "window: present in step with the screen's refresh (smoother on a 70 Hz screen, repeats frames on a "
                 "60 Hz one)");
    app.add_option("--audio-buffer", desktop.audio_buffer,
                   "window: samples per request of the sound device (default 512; the device may grant another size)")
        ->check(CLI::Range(64, 16384));
    std::string cores;
    for (const auto& c : opl_core_names()) cores += (cores.empty() ? "" : ", ") + c;
    app.add_option("--opl", desktop.opl_core,
                   "OPL2 emulator core: " + cores + "; or serial:DEVICE, a real OPL2 board on that serial port")
        ->check(CLI::IsMember(opl_core_names()) | CLI::Validator(
                                                      [](std::string& opl) {
                                                          return serial_opl_device(opl).empty()
                                                                     ? std::string("not serial:DEVICE")
                                                                     : std::string();
                                                      },
                                                      "serial:DEVICE"));
    board_request board_wanted;
    auto* baud_opt =
        app.add_option("--opl-baud", board_wanted.baud, "rate of the OPL2 board's serial port (default 115200)");
    app.add_option("--wav", wav_path, "headless: write the show's sound to FILE (WAV)")->check(non_empty_name);
    capture_options capture;
    app.add_option(
           "--record", capture.record_dir,
           "write every presented frame as DIR/frame_NNNNNN.png (640x400), and headless the sound as DIR/audio.wav")
        ->check(non_empty_name);
    app.add_option("--video", capture.video_path,
                   "headless: write picture and sound to one file: .mkv, .mov or .nut (lossless FFV1 and PCM), "
                   ".mp4 (H.264 and AAC) or .webm (VP9 and Opus)")
        ->check(non_empty_name);
    app.add_option("--video-height", capture.video.height,
                   "lines of the --video picture, 4:3 (default 1080 for .mp4 and .webm, 640x400 for FFV1)")
        ->check(CLI::Range(video_min_height, video_max_height));
    app.add_option("--video-fps", capture.video.fps,
                   "frames per second of the --video file: 30, 50 or 60 (default: the show's own 70.086)")
        ->check(CLI::IsMember({30, 50, 60}));

    auto* dump = app.add_subcommand("music-dump", "print the register writes a music file makes");
    std::string dump_path;
    dump->add_option("FILE", dump_path)->required();
    auto* pcx = app.add_subcommand("pcx2png", "decode a picture exactly as the show does");
    std::string pcx_path, png_path;
    int pcx_w = 0, pcx_h = 0;
    pcx->add_option("FILE", pcx_path)->required();
    pcx->add_option("WIDTH", pcx_w)->required()->check(CLI::Range(1, 320));
    pcx->add_option("HEIGHT", pcx_h)->required()->check(CLI::Range(1, 200));
    pcx->add_option("OUT", png_path)->required()->check(non_empty_name);
    auto* obj = app.add_subcommand("obj-info", "print what the show's loader makes of a model");
    std::string obj_path;
    obj->add_option("FILE", obj_path)->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here with success.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        // Every usage error alike, with the values the user typed escaped.
        std::fprintf(stderr, "%s\nRun with --help for more information.\n", printable_name(e.what()).c_str());
        return usage_error;
    }

    if (dump->parsed() || pcx->parsed() || obj->parsed()) {
        os_handle_end_requests(on_subcommand_signal);
        if (const int sig = interrupt_signal()) on_subcommand_signal(sig);
    }
    if (dump->parsed()) return music_dump_main(dump_path);
    if (pcx->parsed()) return pcx2png_main(pcx_path, pcx_w, pcx_h, png_path);
    if (obj->parsed()) return obj_info_main(obj_path);

    // "--" ends the options: the words after it are arguments, whatever
    // they look like.
    std::vector<std::string> words;
    bool options_ended = false;
    for (const auto& extra : app.remaining()) {
        if (!options_ended && extra == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && extra.rfind("--", 0) == 0)
            std::fprintf(stderr, "goodenough: ignoring unknown option %s\n", printable_name(extra.c_str()).c_str());
        words.push_back(extra);
    }
    // The one designed argument is the first word that is not an option; a
    // word such as "-p" is taken as that argument too, and changes nothing.
    if (!first.empty()) {
        demo.has_argument = true;
        demo.argument = first;
    } else if (!words.empty()) {
        demo.has_argument = true;
        demo.argument = words.front();
    }
    demo.seed_given = seed_opt->count() > 0;
    demo.seed = seed;

    // Screenshots land where the user started the program, not in the data.
    const std::string start_dir = os_current_directory();
    if (!start_dir.empty()) set_screenshot_directory(choose_screenshot_directory(start_dir));
    desktop.screenshot = take_screenshot;
    // A run cut short by --frames is a scripted one: no farewell to wait for.
    if (observer.frames_limit) desktop.farewell_ms = 0;
    if (data_dir.empty()) {
        data_dir = installed_data_dir();
        // Said on the error stream, so the show's own log stays as it is.
        if (!data_dir.empty())
            std::fprintf(stderr, "goodenough: data from %s\n", printable_name(data_dir.c_str()).c_str());
    }
    if ((!wav_path.empty() || !capture.video_path.empty()) && !headless) {
        std::fprintf(stderr, "goodenough: --wav and --video need --headless\n");
        return 1;
    }
    // Two outputs under one name: one of them would silently be lost.
    std::vector<std::pair<std::string, std::string>> outputs = {
        {"--wav", wav_path}, {"--frame-log", observer.frame_log_path}, {"--video", capture.video_path}};
    if (!capture.record_dir.empty() && headless) outputs.push_back({"--record", capture.record_dir + "/audio.wav"});
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j)
            if (!outputs[i].second.empty() && !outputs[j].second.empty() &&
                names_one_output(outputs[i].second, outputs[j].second)) {
                std::fprintf(stderr, "goodenough: %s and %s both write %s\n", outputs[i].first.c_str(),
                             outputs[j].first.c_str(), printable_name(outputs[j].second.c_str()).c_str());
                return 1;
            }

    board_wanted.device = serial_opl_device(desktop.opl_core);
    // A rate with no board to set it on would be dropped without a word.
    if (baud_opt->count() > 0 && board_wanted.device.empty()) {
        std::fprintf(stderr,
                     "goodenough: --opl-baud needs --opl serial:DEVICE\nRun with --help for more information.\n");
        return usage_error;
    }
    board_wanted.headless = headless;
    bool board_failed = false;
    const std::unique_ptr<board_chip> board = open_requested_board(board_wanted, board_failed);
    if (board_failed) return 1;
    desktop.board = g_board = board.get();

    std::unique_ptr<host> the_host;
    std::unique_ptr<opl_emulator> chip;
    wav_writer wav;
    const bool capturing = !capture.record_dir.empty() || !capture.video_path.empty();
    if (capturing) {
        capture.progress = true;
        capture.goal.frames = observer.frames_limit;
        // From another first scene the show's length is not the whole show's.
        if (!demo.has_argument) capture.goal.ticks = show_length_ticks;
        observer.on_frame = capture_frame;
        observer.on_frames_done = capture_frames_done;
    }
    // Output files are opened here, before the change into the data directory,
    // so relative names are the user's.
    if (headless) {
        auto headless_backend = std::make_unique<headless_host>();
        // The sound is made only when something asks for it.
        if (!wav_path.empty() || capturing) {
            chip = make_opl_emulator(desktop.opl_core, opl_native_rate);
            if (!chip) {
                // For a core of the list what failed is the cores' module,
                // whose loader has said why on its own line.
                const std::vector<std::string> known = opl_core_names();
                if (std::find(known.begin(), known.end(), desktop.opl_core) == known.end())
                    std::fprintf(stderr, "goodenough: no OPL2 emulator core %s\n",
                                 printable_name(desktop.opl_core.c_str()).c_str());
                return 1;
            }
        }
        if (!wav_path.empty()) {
            std::string error;
            if (!wav.open(wav_path, chip->sample_rate(), error)) {
                std::fprintf(stderr, "goodenough: cannot write %s\n", error.c_str());
                return 1;
            }
            g_wav = &wav;
        }
        if (capturing) {
            capture.forward_sink = g_wav ? wav_writer::sink : nullptr;
            capture.forward_context = g_wav;
            std::string error;
            if (!capture_open(capture, chip->sample_rate(), error)) {
                std::fprintf(stderr, "goodenough: %s\n", error.c_str());
                abandon_outputs();
                return 1;
            }
            // The chip renders on a thread of its own, as for --wav alone.
            headless_backend->attach_sound_thread(chip.get(), capture_audio, nullptr);
        } else if (g_wav) {
            // The chip renders on a thread of its own; stop() waits for it.
            headless_backend->attach_sound_thread(chip.get(), wav_writer::sink, &wav);
        }
        the_host = std::move(headless_backend);
    } else {
        std::string error;
        the_host = make_loaded_desktop_host(desktop, vga, error);
        if (!the_host) {
            std::fprintf(stderr, "goodenough: %s\n", error.c_str());
            return 1;
        }
        if (capturing) {
            std::string error;
            if (!capture_open(capture, 0, error)) {  // pictures only: the sound goes to the device
                std::fprintf(stderr, "goodenough: %s\n", error.c_str());
                return 1;
            }
        }
    }
    g_host = the_host.get();
    set_platform_backends(g_host->backends());
    observer.display_host = g_host;
    if (!frame_observer_open(observer)) {
        abandon_outputs();
        return 1;
    }
    std::string why;
    if (!data_dir.empty() && !os_change_directory(data_dir, why)) {
        std::fprintf(stderr, "goodenough: cannot use the data directory %s: %s\n",
                     printable_name(data_dir.c_str()).c_str(), why.c_str());
        abandon_outputs();
        return 1;
    }
    set_exit_hook(stop_back_ends);

    const int code = demo_main(demo);
    stop_back_ends();
    set_exit_hook(nullptr);
    g_host = nullptr;
    g_board = nullptr;
    g_wav = nullptr;
    std::fflush(nullptr);
    return g_output_failed && code == 0 ? 1 : code;
}
