#include "imfplay/frame_observer.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "clock/tick_clock.h"
#include "common/files.h"
#include "platform/host.h"

// Header-only: the hash is inlined here, for the browser build as well.
#define XXH_INLINE_ALL
#include <xxhash.h>

int16_t presenting_scene = -1;

namespace {
frame_observer_config g_config;
std::FILE* g_log = nullptr;
// The log's stream buffer, its own for each log and freed after its close.
constexpr size_t log_buffer_bytes = size_t{1} << 16;
std::unique_ptr<char[]> g_log_buffer;
output_file g_log_file;
std::string g_log_error;  // the first failed write
uint32_t g_frames = 0;
// The hash of the frame observed last, which a repeated frame shares.
uint64_t g_last_hash = 0;
bool g_last_hash_held = false;

void note_log_failure() {
    if (g_log_error.empty()) g_log_error = file_error(printable_name(g_log_file.final_name().c_str()));
}

void observe(const presented_frame& frame) {
    ++g_frames;
    if (g_log && g_log_error.empty()) {
        if (!frame.repeats_previous || !g_last_hash_held) g_last_hash = frame_hash(frame);
        g_last_hash_held = true;
        char line[frame_log_line_max];
        const size_t n = frame_log_line(line, g_frames, read_ticks(), presenting_scene, frame.text_mode, g_last_hash);
        if (std::fwrite(line, 1, n, g_log) != n) note_log_failure();
    }
    if (g_config.on_frame) {
        frame_moment moment;
        moment.frame_number = g_frames;
        moment.refresh = g_config.display_host ? g_config.display_host->refreshes() : refresh_unknown;
        moment.text_copy = frame.text_mode;
        moment.scene = presenting_scene;
        moment.ticks = read_ticks();
        moment.timer_rate = timer_rate;
        g_config.on_frame(*frame.screen, moment);
    }
    if (g_config.frames_limit && g_frames == g_config.frames_limit) keyboard_push(27);
}
}  // namespace

size_t frame_log_line(char* out, uint32_t frame, int32_t ticks, int16_t scene, bool text_mode, uint64_t hash) {
    char* at = out;
    const auto decimal = [&at](int64_t v) {
        if (v < 0) *at++ = '-';
        uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        while (n > 0) *at++ = digits[--n];
        *at++ = ' ';
    };
    decimal(frame);
    decimal(ticks);
    decimal(scene);
    const char* kind = text_mode ? "text " : "13h ";
    while (*kind) *at++ = *kind++;
    for (int shift = 60; shift >= 0; shift -= 4) *at++ = "0123456789abcdef"[(hash >> shift) & 0xF];
    *at++ = '\n';
    return static_cast<size_t>(at - out);
}

uint64_t frame_hash(const presented_frame& frame) {
    // A frame of the card's graphics memory is followed there by its
    // colours: one run of bytes, which the one-pass form hashes with its
    // accumulators in locals, where the streaming form keeps them in its
    // state (0.86-0.94x the time in the page's engine, 0.8-1.0x natively).
    static_assert(offsetof(vga_state, dac) == offsetof(vga_state, graphics) + sizeof vga_state::graphics);
    if (frame.screen && frame.bytes == frame.screen->graphics && frame.size == sizeof frame.screen->graphics &&
        frame.dac == frame.screen->dac) {
        const auto* card = reinterpret_cast<const unsigned char*>(frame.screen);
        return XXH3_64bits(card + offsetof(vga_state, graphics), sizeof vga_state::graphics + sizeof vga_state::dac);
    }
    // Otherwise the streaming form hashes the two blocks as one run of
    // bytes without first copying them together.
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, frame.bytes, frame.size);
    XXH3_64bits_update(&state, frame.dac, sizeof vga.dac);
    return XXH3_64bits_digest(&state);
}

bool frame_observer_open(const frame_observer_config& config) {
    g_config = config;
    g_frames = 0;
    g_log_error.clear();
    if (!config.frame_log_path.empty()) {
        std::string error;
        if (g_log_file.begin(config.frame_log_path, error)) {
            // Binary: the log's lines end in LF on every system, so logs
            // compare byte for byte.
            g_log = g_log_file.open_stream(error);
            // Written out 64 KB at a time: in the page each write is a call
            // out to JavaScript's file system, at the C library's default
            // of a kilobyte some thirty lines apart.
            if (g_log) {
                g_log_buffer = std::make_unique<char[]>(log_buffer_bytes);
                std::setvbuf(g_log, g_log_buffer.get(), _IOFBF, log_buffer_bytes);
            }
        }
        if (!g_log) {
            g_log_file.abandon();
            std::fprintf(stderr, "goodenough: cannot write the frame log %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

void frame_observer_start() {
    // The frames presented while nobody observed are not in the held hash.
    g_last_hash_held = false;
    set_frame_observer(observe);
}

void frame_observer_stop() {
    set_frame_observer(nullptr);
    if (g_config.on_frames_done) g_config.on_frames_done();
}

bool frame_observer_finish(std::string& error) {
    set_frame_observer(nullptr);
    if (!g_log) return true;
    if (std::fclose(g_log) != 0) note_log_failure();
    g_log = nullptr;
    g_log_buffer.reset();
    if (!g_log_error.empty()) {
        error = g_log_error;
        g_log_file.abandon();
        return false;
    }
    return g_log_file.commit(error);
}

void frame_observer_abandon() {
    set_frame_observer(nullptr);
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
    g_log_buffer.reset();
    g_log_file.abandon();
}

uint32_t frames_presented() { return g_frames; }
