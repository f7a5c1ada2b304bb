/*
 * Screens are copied into a bounded queue by the submitting thread; worker threads take them out,
 * render them and write each as a numbered PNG. The calls run in the order open, submit, close,
 * then discard if the result is unwanted. While workers run, the queue, the closing flag, the
 * first error and the list of written frames are touched only under the lock; once close has
 * joined the threads, they are read without it.
 */
#include "capture/frame_recorder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "capture/picture.h"
#include "capture/png_file.h"
#include "common/files.h"

std::string frame_file_name(uint32_t frame_number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06u.png", frame_number);
    return name;
}

namespace {

// Returns only when the queue is empty, which the wait lets through only after closing was set, so
// frames still queued at the close are written first. Rendering and compression run outside the
// lock so that workers overlap; files may therefore finish out of order.
void write_frames(frame_recorder* recorder) {
    std::vector<uint32_t> pixels(picture_pixels);
    for (;;) {
        std::unique_ptr<recorded_frame> frame;
        {
            std::unique_lock<std::mutex> hold(recorder->lock);
            recorder->job_ready.wait(hold, [recorder] { return recorder->closing || !recorder->queue.empty(); });
            if (recorder->queue.empty()) return;
            frame = std::move(recorder->queue.front());
            recorder->queue.pop_front();
        }
        recorder->slot_free.notify_one();
        render_picture(frame->screen, frame_scanout_phase(frame->frame_number), pixels.data());
        std::string error;
        const bool ok = write_png_file(recorder->directory + "/" + frame_file_name(frame->frame_number), pixels.data(),
                                       picture_width, picture_height, png_fast_level, error);
        std::lock_guard<std::mutex> hold(recorder->lock);
        if (ok) {
            ++recorder->frames_written;
            recorder->written.push_back(frame->frame_number);
        } else if (recorder->first_error.empty()) recorder->first_error = error;
    }
}

}  // namespace

bool recorder_open(frame_recorder& recorder, const std::string& directory, unsigned workers, std::string& error) {
    std::error_code failure;
    recorder.created_dirs.clear();
    // Must run before create_directories, after which nothing would look missing. For a/b/c with
    // only a present, it notes a/b/c and then a/b. symlink_status does not follow links, so a
    // dangling link counts as present and is not listed for removal.
    for (std::filesystem::path missing = directory;
         !missing.empty() && !std::filesystem::exists(std::filesystem::symlink_status(missing, failure));
         missing = missing.parent_path()) {
        recorder.created_dirs.push_back(missing.string());
        if (missing == missing.parent_path()) break;
    }
    std::filesystem::create_directories(directory, failure);
    if (failure || !std::filesystem::is_directory(directory)) {
        error = "cannot make the directory " + printable_name(directory.c_str()) +
                (failure ? ": " + failure.message() : "");
        recorder_discard(recorder);
        return false;
    }
    if (workers == 0) {
        // Leave one processor to the show itself.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // Eight processors give 7 workers and a queue limit of 14; one processor, or an unknown
        // count reported as 0, still gives one worker.
        workers = std::clamp(cores - 1, 1u, 8u);
    }
    recorder.directory = directory;
    recorder.closing = false;
    recorder.first_error.clear();
    recorder.frames_written = 0;
    recorder.written.clear();
    recorder.queue_limit = 2 * workers;
    for (unsigned i = 0; i < workers; ++i) recorder.workers.emplace_back(write_frames, &recorder);
    return true;
}

void recorder_submit(frame_recorder& recorder, const vga_state& screen, uint32_t frame_number) {
    if (recorder.workers.empty()) return;
    auto frame = std::make_unique<recorded_frame>();
    frame->screen = screen;
    frame->frame_number = frame_number;
    {
        std::unique_lock<std::mutex> hold(recorder.lock);
        // Workers pop a frame before writing it, so a failed write still frees its slot and this
        // wait ends. The error is checked afterwards because it may have been set during the wait.
        recorder.slot_free.wait(hold, [&recorder] { return recorder.queue.size() < recorder.queue_limit; });
        if (!recorder.first_error.empty()) return;
        recorder.queue.push_back(std::move(frame));
    }
    recorder.job_ready.notify_one();
}

bool recorder_close(frame_recorder& recorder, std::string& error) {
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        recorder.closing = true;
    }
    recorder.job_ready.notify_all();
    for (auto& worker : recorder.workers) worker.join();
    recorder.workers.clear();
    if (!recorder.first_error.empty()) {
        error = recorder.first_error;
        return false;
    }
    return true;
}

void recorder_discard(frame_recorder& recorder) {
    std::error_code ignored;
    for (const uint32_t frame : recorder.written)
        std::filesystem::remove(recorder.directory + "/" + frame_file_name(frame), ignored);
    recorder.written.clear();
    // Only empty ones: whatever else came into them meanwhile stays.
    for (const std::string& dir : recorder.created_dirs) std::filesystem::remove(dir, ignored);
    recorder.created_dirs.clear();
}
