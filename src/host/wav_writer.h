#pragma once
// A mono 16-bit WAV file of what the show played (libsndfile).

#include <cstddef>
#include <cstdint>
#include <string>

class wav_writer {
public:
    ~wav_writer();
    bool open(const std::string& path, uint32_t sample_rate);
    void write(const int16_t* samples, size_t count);
    void close();
    uint64_t frames_written() const { return frames_; }
    // For tick_scheduler::sample_sink.
    static void sink(void* self, const int16_t* samples, size_t count);

private:
    void* file_ = nullptr;
    uint64_t frames_ = 0;
};
