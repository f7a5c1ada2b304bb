#pragma once
// Every presented frame as its own PNG file, DIR/frame_000001.png onwards.
// Compressing a frame takes longer than the show takes to make one, so the
// frames are copied and written by a few worker threads; the show waits only
// when they fall a few frames behind.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vga.h"

struct recorded_frame {
    vga_state screen;
    uint32_t frame_number;
};

struct frame_recorder {
    std::string directory;
    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable job_ready;  // workers wait for frames
    std::condition_variable slot_free;  // the show waits for room
    std::deque<std::unique_ptr<recorded_frame>> queue;
    size_t queue_limit = 0;
    bool closing = false;
    std::string first_error;  // empty while every file was written
    uint64_t frames_written = 0;
    std::vector<uint32_t> written;          // the frames this run put in the directory
    std::vector<std::string> created_dirs;  // the directories it made, deepest first
};

// "frame_000001.png" for frame 1; more digits past 999999.
std::string frame_file_name(uint32_t frame_number);

// Creates `directory` (and its parents) when missing. `workers` 0 picks from
// the processor count.
bool recorder_open(frame_recorder& recorder, const std::string& directory, unsigned workers, std::string& error);
// Copies the screen; the file is written later. Nothing more is queued once a
// file has failed.
void recorder_submit(frame_recorder& recorder, const vga_state& screen, uint32_t frame_number);
// Waits for every queued frame; false with the first failure.
bool recorder_close(frame_recorder& recorder, std::string& error);
// After the close, for a recording that failed or whose show never began:
// removes the frames it wrote and the directories it made, so the
// directory is left as the run found it (an earlier frame it had replaced
// is not brought back).
void recorder_discard(frame_recorder& recorder);
