#pragma once
// Captures of a run of the show, fed from the driver's per-frame hook and
// from the chip's sound as it is rendered:
//  - record: DIR/frame_000001.png ... (640 x 400 RGB, one per presented
//    frame, numbered as in the frame log) and DIR/audio.wav;
//  - video: one lossless file with picture and sound (see video_file.h);
//  - progress: a line on standard error while a terminal shows it.
//
// Timing, with every frame one refresh of R = 1796/125875 s (the headless
// clock) and the sound counted from the start of the tick clock: frame n
// (from 1) is picture slot n - 1 of the video and covers the samples
// [slot_first_sample(n - 1, rate), slot_first_sample(n, rate)) of the video's
// sound and of audio.wav alike. A run of N frames ends the clock at refresh
// N, so both sound files hold slot_first_sample(N, rate) samples. A frame is
// composed at the start of its slot from the ticks of that moment; a text
// frame is on screen at once, a mode-13h frame waits for the retrace at the
// slot's end, and the video shows both from the start of the slot.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/tick_scheduler.h"
#include "platform/vga.h"

struct capture_options {
    std::string record_dir;   // empty: no PNG frames and no audio.wav
    std::string video_path;   // empty: no video file
    bool progress = false;
    // Where the sound goes besides the captures (the --wav writer), or null.
    tick_scheduler::sample_sink forward_sink = nullptr;
    void* forward_context = nullptr;
};

// Opens everything asked for. Relative paths are taken against the current
// directory now, so call it before changing into the data directory.
// sample_rate 0: no sound is captured (no audio.wav, a silent video).
bool capture_open(const capture_options& options, uint32_t sample_rate, std::string& error);
bool capture_active();
// One presented frame: the screen as it is after the copy.
void capture_frame(const vga_state& screen, uint32_t frame_number, int16_t scene, int32_t ticks,
                   int32_t timer_rate);
// The frames are over (the frame loop has ended): the progress line is
// finished with its newline, before the show prints its farewell line.
void capture_frames_done();
// A tick_scheduler::sample_sink; the context is not used. Call it on the
// thread that calls capture_frame (the headless clock does).
void capture_audio(void* context, const int16_t* samples, size_t count);
// Completes every file. False with the first failure of any of them (a
// capture that could not be written must not look like one that was). Safe
// to call when nothing is open, and twice.
bool capture_close(std::string& error);
