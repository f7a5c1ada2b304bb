#pragma once
// A mono 16-bit WAV file of what the show played (libsndfile), written under
// a temporary name and renamed into place once it is complete.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/files.h"

class wav_writer {
public:
    ~wav_writer();
    // False with `error` set ("NAME: reason").
    bool open(const std::string& path, uint32_t sample_rate, std::string& error);
    void write(const int16_t* samples, size_t count);
    // Completes the header and puts the file in place. False with `error`
    // set when any write, the close or the rename failed; the file is then
    // removed (or, for a device or a FIFO, left as it was written).
    bool close(std::string& error);
    // Closes and removes what was written (a device or a FIFO is left as it
    // was written): the run it was for never began.
    void abandon();
    bool is_open() const { return file_ != nullptr; }
    uint64_t frames_written() const { return frames_; }
    // For tick_scheduler::sample_sink.
    static void sink(void* self, const int16_t* samples, size_t count);

private:
    void* file_ = nullptr;
    int descriptor_ = -1;  // the library writes through it and leaves it to us
    output_file out_;
    uint64_t frames_ = 0;
    std::string error_;  // the first write failure
    void release_descriptor();
};
