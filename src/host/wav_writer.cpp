#include "host/wav_writer.h"

#include <sndfile.h>

wav_writer::~wav_writer() { close(); }

bool wav_writer::open(const std::string& path, uint32_t sample_rate) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sample_rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    frames_ = 0;
    return file_ != nullptr;
}

void wav_writer::write(const int16_t* samples, size_t count) {
    if (!file_) return;
    frames_ += static_cast<uint64_t>(sf_write_short(static_cast<SNDFILE*>(file_), samples, static_cast<sf_count_t>(count)));
}

void wav_writer::close() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
}

void wav_writer::sink(void* self, const int16_t* samples, size_t count) {
    static_cast<wav_writer*>(self)->write(samples, count);
}
