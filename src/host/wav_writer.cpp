/*
 * Streams 16-bit mono samples through libsndfile into a temporary file that takes its final name
 * only on success. open() begins the output and lends the library a descriptor, write() counts
 * frames and keeps the first failure, and close() adds its own checks to that failure and either
 * commits or abandons. A non-null file_ marks an open writer; write(), close() and abandon() do
 * nothing without it.
 */
#include "host/wav_writer.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>

#include "os/files.h"

wav_writer::~wav_writer() {
    // A writer still open is completed here as by close(), but the error text is dropped; call
    // close() first to learn of a failure.
    std::string ignored;
    close(ignored);
}

bool wav_writer::open(const std::string& path, uint32_t sample_rate, std::string& error) {
    std::string ignored;
    close(ignored);
    if (!out_.begin(path, error)) return false;
    SF_INFO info{};
    info.samplerate = static_cast<int>(sample_rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // A descriptor, not the name: the library limits the length of names
    // it opens.
    descriptor_ = out_.open_descriptor(error);
    if (descriptor_ < 0) {
        out_.abandon();
        return false;
    }
    file_ = sf_open_fd(descriptor_, SFM_WRITE, &info, SF_FALSE);
    frames_ = 0;
    error_.clear();
    if (!file_) {
        error = printable_name(path.c_str()) + ": " + sf_strerror(nullptr);
        release_descriptor();
        out_.abandon();
        return false;
    }
    return true;
}

void wav_writer::write(const int16_t* samples, size_t count) {
    if (!file_ || !error_.empty()) return;  // after the first failure nothing more is tried
    const sf_count_t done = sf_write_short(static_cast<SNDFILE*>(file_), samples, static_cast<sf_count_t>(count));
    if (done > 0) frames_ += static_cast<uint64_t>(done);
    if (done != static_cast<sf_count_t>(count)) {
        error_ = sf_strerror(static_cast<SNDFILE*>(file_));
        // A short count may come without a library error, so a fixed text keeps error_ non-empty;
        // that stops later writes and makes close() fail.
        if (error_.empty() || error_ == "No Error.") error_ = "not all of the sound could be written";
    }
}

bool wav_writer::close(std::string& error) {
    if (!file_) return true;
    auto* sf = static_cast<SNDFILE*>(file_);
    // Cleared first, so a second close(), such as the destructor's, returns true at once.
    file_ = nullptr;
    sf_write_sync(sf);
    const int closed = sf_close(sf);
    // SF_FALSE in open() left the descriptor ours, so sf_close() has not closed it.
    if (!os_close_descriptor(descriptor_) && error_.empty()) error_ = std::strerror(errno);
    descriptor_ = -1;
    const std::string name = out_.final_name();
    std::string why = error_;
    if (why.empty() && closed != 0) why = sf_error_number(closed);
    // libsndfile may not notice a failed header rewrite at close: the file's
    // own size must match what the header says was written.
    const os_file_status written = os_status(out_.path());
    // 44 header bytes plus 2 per mono frame: 1000 frames need 2044 bytes. Only a regular file is
    // held to this size.
    if (why.empty() && written.kind == os_file_kind::regular && static_cast<uint64_t>(written.size) != 44 + 2 * frames_)
        why = "the file is " + std::to_string(written.size) + " bytes, not the " + std::to_string(44 + 2 * frames_) +
              " its sound needs";
    if (!why.empty()) {
        error = printable_name(name.c_str()) + ": " + why;
        out_.abandon();
        return false;
    }
    return out_.commit(error);
}

void wav_writer::abandon() {
    if (!file_) return;
    sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    release_descriptor();
    out_.abandon();
}

void wav_writer::release_descriptor() {
    if (descriptor_ >= 0) os_close_descriptor(descriptor_);
    descriptor_ = -1;
}

void wav_writer::sink(void* self, const int16_t* samples, size_t count) {
    static_cast<wav_writer*>(self)->write(samples, count);
}
