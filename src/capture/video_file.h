#pragma once
// One file with the show's picture and sound (FFmpeg's libraries): FFV1,
// lossless, 640 x 400 at the refresh rate of 25.175 MHz / (800 x 449) --
// 70.086 frames per second, 1796/125875 s per frame -- and the sound as
// 16-bit PCM at the chip's rate. The container follows the file name:
// ".mov" and ".nut" keep the frame duration exactly; ".mkv" stores times in
// whole milliseconds (each frame within half a millisecond of its slot).

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;

// One refresh, in seconds.
constexpr int video_frame_seconds_num = 1796;
constexpr int video_frame_seconds_den = 125875;
// The first sample of picture slot k: the slot covers samples
// [slot_first_sample(k), slot_first_sample(k + 1)).
constexpr uint64_t slot_first_sample(uint64_t slot, uint32_t sample_rate) {
    return slot * video_frame_seconds_num * sample_rate / video_frame_seconds_den;
}

struct video_file {
    AVFormatContext* format = nullptr;
    AVCodecContext* picture_codec = nullptr;
    AVCodecContext* sound_codec = nullptr;  // null without sound
    AVStream* picture_stream = nullptr;
    AVStream* sound_stream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    int64_t pictures = 0;            // picture slots filled
    int64_t samples = 0;             // samples given to the sound encoder
    std::vector<int16_t> pending;    // samples waiting for a full packet
    std::string error;               // first failure; nothing is written after it
};

// sample_rate 0: a file without sound.
bool video_open(video_file& video, const std::string& path, uint32_t sample_rate, std::string& error);
// 640 x 400 pixels of 0xAARRGGBB for picture slot `slot` (0 from the start
// of the sound). A slot skipped over repeats the picture before it; a slot
// already filled is left as it is.
bool video_add_picture(video_file& video, const uint32_t* pixels, int64_t slot);
bool video_add_samples(video_file& video, const int16_t* samples, size_t count);
// Flushes the encoders and completes the file; false with the first failure.
bool video_close(video_file& video, std::string& error);
