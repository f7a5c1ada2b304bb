#include "imfplay/frame_observer.h"

#include "clock/tick_clock.h"
#include "platform/host.h"

int16_t presenting_scene = -1;

namespace {
frame_observer_config g_config;
std::FILE* g_log = nullptr;
uint32_t g_frames = 0;

void observe(const presented_frame& frame) {
    ++g_frames;
    if (g_log) {
        std::fprintf(g_log, "%u %d %d %s %016llx\n", g_frames, read_ticks(), presenting_scene,
                     frame.text_mode ? "text" : "13h", static_cast<unsigned long long>(frame_hash(frame)));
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

uint64_t frame_hash(const presented_frame& frame) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    };
    mix(frame.bytes, frame.size);
    mix(frame.dac, 768);
    return h;
}

bool frame_observer_open(const frame_observer_config& config) {
    g_config = config;
    g_frames = 0;
    if (!config.frame_log_path.empty()) {
        g_log = std::fopen(config.frame_log_path.c_str(), "w");
        if (!g_log) {
            std::fprintf(stderr, "goodenough: cannot write the frame log %s\n", config.frame_log_path.c_str());
            return false;
        }
    }
    return true;
}

void frame_observer_start() { set_frame_observer(observe); }

void frame_observer_stop() {
    set_frame_observer(nullptr);
    if (g_config.on_frames_done) g_config.on_frames_done();
    if (g_log) {
        std::fclose(g_log);
        g_log = nullptr;
    }
}

uint32_t frames_presented() { return g_frames; }
