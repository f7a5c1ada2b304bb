#pragma once
// One file with the show's picture and sound (FFmpeg's libraries). The
// container follows the file name, and only these names are taken:
//  - ".mkv", ".mov", ".nut": FFV1, lossless, 640 x 400 (the picture as the
//    monitor drew it, tagged 5:6 pixels) and the sound as 16-bit PCM at the
//    chip's rate; ".mov" and ".nut" keep the frame duration exactly, ".mkv"
//    stores times in whole milliseconds;
//  - ".mp4": H.264 (libx264) and AAC; ".webm": VP9 (libvpx) and Opus: for
//    sharing, 4:3 at 1080 lines unless asked otherwise, BT.709 colour in
//    the video range, the sound resampled to 48 kHz.
// The show's own rate is the refresh of 25.175 MHz / (800 x 449), 70.086
// frames per second (1796/125875 s per frame); a fixed rate of 30, 50 or
// 60 takes at each of its instants the picture on screen at that instant.
//
// The picture is scaled up by a whole number with nearest neighbour to at
// least the asked size, then to the exact size with an area filter: pixels
// keep square edges and the aspect is the monitor's.
//
// The caller scales each picture; the encoding runs on a thread of its own
// behind a bounded queue, so the show, the scaling and the encoder overlap.
// The sound may come from another thread than the pictures.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One refresh, in seconds.
constexpr int video_frame_seconds_num = 1796;
constexpr int video_frame_seconds_den = 125875;
// The first sample of picture slot k: the slot covers samples
// [slot_first_sample(k), slot_first_sample(k + 1)).
constexpr uint64_t slot_first_sample(uint64_t slot, uint32_t sample_rate) {
    return slot * video_frame_seconds_num * sample_rate / video_frame_seconds_den;
}

enum video_codec_family { video_lossless, video_h264, video_vp9 };

struct video_container {
    const char* extension;
    const char* muxer;
    video_codec_family family;
    const char* codecs;  // for messages
};

// The container a file name asks for; null when the name is not one of them.
const video_container* video_container_for(const std::string& path);
// ".mkv, .mov, .nut (FFV1 and PCM), .mp4 (H.264 and AAC), .webm (VP9 and Opus)"
std::string video_container_names();

struct video_settings {
    int height = 0;  // 0: 400 (and 640 wide) for FFV1, 1080 for the others
    int fps = 0;     // 0: the show's own 70.086; or 30, 50, 60
};

constexpr int video_min_height = 200;
constexpr int video_max_height = 4320;
// Whether a --video-fps value is one of the rates offered (0 included).
bool video_fps_allowed(int fps);

// The output's size for a container and settings.
struct video_size {
    int width;
    int height;
};
video_size video_output_size(video_codec_family family, const video_settings& settings);
// The whole-number factor the 640 x 400 picture is first enlarged by.
int video_integer_factor(video_size size);

// How the writer sizes itself to the picture, so that a large one does not
// multiply its memory by the machine's cores: the pictures waiting for the
// encoder, and the encoder's threads and the frames it holds to look ahead.
// The encoders' own memory grows with the picture times the frames they
// hold, which grow with their threads; the numbers come from measured peaks
// (bench/capture/video_memory.py).
struct video_plan {
    size_t queued_pictures = 8;  // at most this many wait for the encoder
    int encoder_threads = 0;     // 0: the encoder's own choice
    // H.264 for the largest pictures: threads within a frame instead of
    // frames in flight, no macroblock tree and one B-frame, which cut
    // libx264's frames held from about twenty to a few.
    bool frame_lean = false;
    int lookahead = -1;  // VP9: frames libvpx may hold ahead; -1: its own default
};
video_plan video_plan_for(video_codec_family family, video_size size, unsigned cores);

// The picture slot (a refresh of the show) on screen at output frame j.
constexpr int64_t video_slot_at(int64_t frame, int fps) {
    return fps == 0 ? frame : frame * video_frame_seconds_den / (int64_t{fps} * video_frame_seconds_num);
}

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

// Turns 640 x 400 pixels of 0x??RRGGBB into one output picture (see above).
struct video_scaler {
    int factor = 1;  // the whole-number enlargement before `fit`
    SwsContext* fit = nullptr;
    AVFrame* enlarged = nullptr;  // the picture enlarged, when factor > 1
    AVFrame* source = nullptr;    // lends the caller's pixels to the scaler
    int source_width = 0, source_height = 0;
};
// `format` is an AVPixelFormat; `video_range` picks BT.709 in the 16..235
// range (for YUV outputs). False when FFmpeg refuses.
bool video_scaler_open(video_scaler& scaler, video_size size, int format, bool video_range);
bool video_scale(video_scaler& scaler, const uint32_t* pixels, AVFrame* out);
void video_scaler_close(video_scaler& scaler);

// A picture, already in the encoder's size and format, for slot `slot`; or
// sound when `picture` is null. The writer frees the pictures itself when
// it closes (the show's side, which links no FFmpeg, only holds the record).
struct video_job {
    AVFrame* picture = nullptr;
    int64_t slot = 0;
    std::vector<int16_t> samples;
};

struct video_file {
    // Owned by the encoding thread once open.
    AVFormatContext* format = nullptr;
    AVCodecContext* picture_codec = nullptr;
    AVCodecContext* sound_codec = nullptr;  // null without sound
    AVStream* picture_stream = nullptr;
    AVStream* sound_stream = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;  // null when the sound keeps its rate
    video_scaler scaler;              // used by the callers of video_add_picture, one at a time
    bool scaled = false;              // false: the 640 x 400 pixels are coded as they are
    const video_container* container = nullptr;
    video_settings settings;
    video_plan plan;
    int64_t frames = 0;               // output frames given to the encoder
    std::unique_ptr<video_job> held;  // the picture on screen, null before the first
    int64_t held_slot = -1;
    int64_t samples = 0;                   // samples given to the sound encoder
    std::vector<int16_t> pending;          // samples waiting for a full packet (PCM)
    std::vector<float> pending_resampled;  // the same after resampling
    std::string path;                      // the name asked for
    std::string written_path;              // where the bytes go, set by the caller; empty: `path` itself

    // Between the callers and the encoding thread.
    std::thread worker;
    std::mutex lock;
    std::condition_variable job_ready;
    std::condition_variable room;
    std::deque<std::unique_ptr<video_job>> queue;
    std::vector<std::unique_ptr<video_job>> spare;  // picture buffers to reuse
    size_t queued_pictures = 0;
    bool closing = false;
    bool failed = false;  // set with `error`; nothing is written after it
    std::string error;    // first failure
};

// sample_rate 0: a file without sound.
bool video_open(video_file& video, const std::string& path, uint32_t sample_rate, const video_settings& settings,
                std::string& error);
// 640 x 400 pixels of 0xAARRGGBB for picture slot `slot` (0 from the start
// of the sound). A slot skipped over repeats the picture before it; a slot
// already filled is left as it is. The pixels are copied; false once the
// file has failed.
bool video_add_picture(video_file& video, const uint32_t* pixels, int64_t slot);
bool video_add_samples(video_file& video, const int16_t* samples, size_t count);
// Flushes the encoders and completes the file; false with the first failure.
// Giving the finished file its name, or removing a failed one, is the
// caller's (capture.cpp writes through an output_file).
bool video_close(video_file& video, std::string& error);
