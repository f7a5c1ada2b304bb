#pragma once
// What the video writer's files share: the first failure, and frames handed
// to an encoder with their packets written to the file. video_file.cpp
// opens and completes the container and its streams, video_encoder.cpp runs
// the encoding thread and its queue, video_sound.cpp turns the chip's
// samples into the sound encoder's frames.

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/video_file.h"

namespace video_encoding {

// PCM goes to the muxer in packets of this many samples (41 ms at the
// chip's rate), so a tick's worth of samples does not make a packet of its own.
constexpr size_t pcm_packet_samples = 2048;

std::string av_message(int code);
// Keeps what the libraries log as errors off the terminal for fail() to say.
void keep_library_errors();
// Notes the first failure, with what a library said of it (or as "not
// enough memory" when it was that); always false. Only the encoding thread (or the
// caller before it starts and after it ends) calls this; the flag is read
// under the lock by the callers.
bool fail(video_file& video, const std::string& what);
bool has_failed(video_file& video);
// Hands `frame` (null: the end) to the encoder and writes what it gives back.
bool encode(video_file& video, AVCodecContext* codec, AVStream* stream, AVFrame* frame);

// The encoding thread's body: runs the queued jobs until the file closes.
void encode_jobs(video_file* video);

// The chip's samples into the sound stream (nothing when the file has none),
// and at the end what is still pending.
bool take_samples(video_file& video, const int16_t* samples, size_t count);
bool finish_sound(video_file& video);

}  // namespace video_encoding
