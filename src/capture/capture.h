#pragma once
// Captures of a run of the show, fed from the driver's per-frame hook and
// from the chip's sound as it is rendered:
//  - record: DIR/frame_000001.png ... (640 x 400 RGB, one per presented
//    frame, numbered as in the frame log) and DIR/audio.wav;
//  - video: one file with picture and sound (see video_file.h);
//  - progress: a line on standard error while a terminal shows it.
//
// Timing. Picture slot k of the video is the k-th refresh of R = 1796/125875 s
// after the tick clock started, and covers the sound samples
// [slot_first_sample(k, rate), slot_first_sample(k + 1, rate)) of the video
// and of audio.wav alike (both start with the tick clock). A frame goes into
// the slot in which it was composed: a text frame is copied at once, in the
// refresh it was made in; a mode-13h frame is copied after the retrace that
// ends that refresh. On the headless clock a run of N frames with one
// refresh each puts frame n (from 1, as in the frame log) into slot n - 1,
// stops the clock at refresh N, and so gives both sound files
// slot_first_sample(N, rate) samples: picture and sound span the same time.
// A refresh in which nothing was presented repeats the picture before it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/progress.h"
#include "capture/video_file.h"
#include "host/tick_scheduler.h"
#include "platform/frame_moment.h"
#include "platform/vga.h"

struct capture_options {
    std::string record_dir;  // empty: no PNG frames and no audio.wav
    std::string video_path;  // empty: no video file
    video_settings video;    // its size and rate
    bool progress = false;
    progress_goal goal;  // for the progress line's time left
    // Where the sound goes besides the captures (the --wav writer), or null.
    tick_scheduler::sample_sink forward_sink = nullptr;
    void* forward_context = nullptr;
};

// Opens everything asked for. Relative paths are taken against the current
// directory now, so call it before changing into the data directory.
// sample_rate 0: no sound is captured (no audio.wav, a silent video).
bool capture_open(const capture_options& options, uint32_t sample_rate, std::string& error);
bool capture_active();

// The picture slot the frame belongs in (see above).
uint64_t frame_slot(const frame_moment& moment);

// One presented frame: the screen as it is right after the copy
// (presented_frame::screen).
void capture_frame(const vga_state& screen, const frame_moment& moment);
// The frames are over (the frame loop has ended): the progress line is
// finished with its newline, before the show prints its farewell line.
void capture_frames_done();
// A tick_scheduler::sample_sink; the context is not used. It may run on a
// thread of its own (the chip's), one call at a time.
void capture_audio(void* context, const int16_t* samples, size_t count);
// Completes every file. False with the first failure of any of them (a
// capture that could not be written must not look like one that was). Safe
// to call when nothing is open, and twice.
bool capture_close(std::string& error);
// Ends the capture when the show it was for never began: the recording's
// sound is removed rather than left as an empty file.
void capture_abandon();
