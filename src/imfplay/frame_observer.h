#pragma once
// What happens on every presented frame of the show: the frame log, the
// Escape after --frames N, and captures.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/frame_moment.h"
#include "platform/vga.h"

class host;

// XXH3-64 (seed 0) over the frame bytes followed by the 768 colour-table bytes.
uint64_t frame_hash(const presented_frame& frame);

// One line of the frame log, "FRAME TICKS SCENE KIND HASH\n" (KIND "text"
// or "13h", HASH 16 lower-case hex digits), into `out`, which holds
// frame_log_line_max bytes; returns its length. The same bytes as
// "%u %d %d %s %016llx\n", without the C library's format parsing, which
// was most of the log's cost in the page.
constexpr size_t frame_log_line_max = 64;
size_t frame_log_line(char* out, uint32_t frame, int32_t ticks, int16_t scene, bool text_mode, uint64_t hash);

struct frame_observer_config {
    std::string frame_log_path;  // empty: no log
    uint32_t frames_limit = 0;   // 0: no limit
    // Whose display clock the moments count refreshes of (null: none).
    const host* display_host = nullptr;
    // Captures: called for every frame (after the log line) with the screen
    // as presented and the moment of the copy, and once when the frames are
    // over, before the farewell line.
    void (*on_frame)(const vga_state& screen, const frame_moment& moment) = nullptr;
    void (*on_frames_done)() = nullptr;
};
// Opens the log; false (with a message) when it cannot be written.
bool frame_observer_open(const frame_observer_config& config);
// Installs the observer for the show's frames; the scene whose frame
// function is running is read from presenting_scene.
void frame_observer_start();
void frame_observer_stop();
// Closes the log and puts it in place; false with `error` ("NAME: reason")
// when a line or the close failed, and then no log is left under its name.
bool frame_observer_finish(std::string& error);
// Closes the log and removes it: the show it was for never began.
void frame_observer_abandon();
uint32_t frames_presented();

// Set by the frame loop around each frame function.
extern int16_t presenting_scene;
