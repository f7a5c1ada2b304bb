/*
 * Passes one run's frames and sound to the outputs asked for: PNG frames with a WAV beside them, a
 * video written through a loaded module, and a progress line. All functions share one global
 * state, so one capture exists at a time. capture_open builds the outputs and undoes them if one
 * fails, capture_frame and capture_audio feed those that exist, and capture_close completes or
 * removes them and reports the first failure.
 */
#include "capture/capture.h"

#include <memory>
#include <vector>

#include "capture/frame_recorder.h"
#include "capture/picture.h"
#include "capture/png_library.h"
#include "capture/progress.h"
#include "capture/video_file.h"
#include "capture/video_module.h"
#include "common/files.h"
#include "host/wav_writer.h"

namespace {

// A null recorder, wav or video means that output was not requested or is not open; the feeding
// functions test the pointers for this.
struct capture_state {
    bool open = false;
    capture_options options;
    std::unique_ptr<frame_recorder> recorder;
    std::unique_ptr<wav_writer> wav;
    std::unique_ptr<video_file> video;
    output_file video_out;  // the video's name: written under a temporary one until complete
    const video_module_api* video_api = nullptr;
    std::vector<uint32_t> pixels;  // the video's picture
    bool video_failed = false;     // the writer has said why; it is told at the close
    bool abandoning = false;       // the close removes the video instead of naming it
    progress_line progress;
    std::string first_error;
};

capture_state g_capture;

// Keeps the earliest error only. A non-empty first_error also makes capture_close drop the frames
// and the WAV.
void note_failure(const std::string& error) {
    if (g_capture.first_error.empty()) g_capture.first_error = error;
}

}  // namespace

// Ends a capture still open and drops its error. A sample_rate of 0 means no WAV is made.
bool capture_open(const capture_options& options, uint32_t sample_rate, std::string& error) {
    std::string ignored;
    capture_close(ignored);
    capture_state& c = g_capture;
    c.options = options;
    c.first_error.clear();
    c.video_failed = false;
    if (!options.record_dir.empty()) {
        // Before anything is made: a library that cannot write the frames
        // would otherwise fail only at the first one.
        if (!png_library_available(error)) return false;
        c.options.record_dir = absolute_name(options.record_dir);
        c.recorder = std::make_unique<frame_recorder>();
        if (!recorder_open(*c.recorder, c.options.record_dir, 0, error)) {
            // The capture is not marked open yet, so capture_close would return early; the
            // recorder is released here instead.
            c.recorder.reset();
            return false;
        }
        if (sample_rate > 0) {
            const std::string wav_path = c.options.record_dir + "/audio.wav";
            c.wav = std::make_unique<wav_writer>();
            if (!c.wav->open(wav_path, sample_rate, error)) {
                error = "cannot write " + error;
                // Marked open first, because capture_close does nothing on a closed state and
                // would leave the recorder behind.
                c.open = true;
                capture_abandon();
                return false;
            }
        }
    }
    if (!options.video_path.empty()) {
        c.options.video_path = absolute_name(options.video_path);
        c.video_api = load_video_module(error);
        if (!c.video_api) {
            c.open = true;
            capture_abandon();
            return false;
        }
        std::string why;
        if (!c.video_out.begin(c.options.video_path, why)) {
            error = "cannot write " + why;
            c.open = true;
            capture_abandon();
            return false;
        }
        c.video = std::make_unique<video_file>();
        c.video->written_path = c.video_out.path();
        if (!c.video_api->open(*c.video, c.options.video_path, sample_rate, c.options.video, error)) {
            // Dropped before abandoning so that capture_close does not close a video that never
            // opened; video_out is still abandoned there.
            c.video.reset();
            c.open = true;
            capture_abandon();
            return false;
        }
        c.pixels.assign(picture_pixels, 0);
    }
    if (options.progress) progress_begin(c.progress, stderr, options.goal);
    c.open = true;
    return true;
}

bool capture_active() { return g_capture.open; }

// Zero-based video position of a frame. Refresh 5 gives 5 for a text copy and 4 otherwise; with no
// known refresh, frame number 1 gives 0. Zero stays 0, since the unsigned subtraction would wrap.
uint64_t frame_slot(const frame_moment& moment) {
    if (moment.refresh == refresh_unknown) return moment.frame_number > 0 ? moment.frame_number - 1 : 0;
    if (moment.text_copy) return moment.refresh;
    return moment.refresh > 0 ? moment.refresh - 1 : 0;
}

void capture_frame(const vga_state& screen, const frame_moment& moment) {
    capture_state& c = g_capture;
    if (!c.open) return;
    if (c.recorder) recorder_submit(*c.recorder, screen, moment.frame_number);
    if (c.video && !c.video_failed) {
        render_picture(screen, frame_scanout_phase(moment.frame_number), c.pixels.data());
        // One failure stops further pictures, while the recorder and the progress line continue.
        c.video_failed = !c.video_api->add_picture(*c.video, c.pixels.data(), static_cast<int64_t>(frame_slot(moment)));
    }
    if (c.options.progress)
        progress_update(c.progress, moment.scene, moment.frame_number, moment.ticks, moment.timer_rate);
}

void capture_frames_done() {
    if (g_capture.open && g_capture.options.progress) progress_end(g_capture.progress);
}

void capture_audio(void*, const int16_t* samples, size_t count) {
    capture_state& c = g_capture;
    if (c.wav) c.wav->write(samples, count);
    if (c.video) c.video_api->add_samples(*c.video, samples, count);
    if (c.options.forward_sink) c.options.forward_sink(c.options.forward_context, samples, count);
}

// Runs the normal close with the flag set, so an open capture's frames, WAV and video are all
// discarded.
void capture_abandon() {
    if (g_capture.wav) g_capture.wav->abandon();
    g_capture.abandoning = true;
    std::string ignored;
    capture_close(ignored);
}

// The order matters: the recorder closes first because its result decides the WAV's fate, and the
// WAV's result then decides whether the frames stay.
bool capture_close(std::string& error) {
    capture_state& c = g_capture;
    if (!c.open) {
        error.clear();
        return true;
    }
    std::string why;
    if (c.recorder && !recorder_close(*c.recorder, why)) note_failure(why);
    // A recording is its frames and its sound together: when either fails
    // neither is kept, so no run's frames stand beside another's sound.
    if (c.wav) {
        if (c.abandoning || !c.first_error.empty()) c.wav->abandon();
        else if (!c.wav->close(why)) note_failure(why);
        c.wav.reset();
    }
    if (c.recorder && (c.abandoning || !c.first_error.empty())) recorder_discard(*c.recorder);
    // Comes after the recording is settled, so a video failure fails the close but leaves finished
    // frames and sound in place.
    if (c.video && !c.video_api->close(*c.video, why)) {
        note_failure(printable_name(c.options.video_path.c_str()) + ": " + why);
        // Keeps the incomplete video from being committed under its final name below.
        c.abandoning = true;
    }
    if (c.video_out.active()) {
        if (c.abandoning) c.video_out.abandon();
        else if (!c.video_out.commit(why)) note_failure(why);
    }
    c.abandoning = false;
    if (c.options.progress) progress_end(c.progress);
    c.recorder.reset();
    c.video.reset();
    c.pixels.clear();
    // clear() alone keeps the capacity; this asks for the picture's memory back.
    c.pixels.shrink_to_fit();
    c.options = capture_options{};
    c.open = false;
    error = c.first_error;
    return error.empty();
}
