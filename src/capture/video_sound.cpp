// The video file's sound: the chip's 16-bit samples as PCM packets, or
// resampled to 48 kHz in the frames the sharing formats' encoders take.

#include "capture/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "capture/video_encoding.h"

using video_encoding::av_message;
using video_encoding::encode;
using video_encoding::fail;
using video_encoding::pcm_packet_samples;

namespace {

// Moves the oldest `count` samples from `pending` into the one reused frame. `count` must not
// exceed what is pending; both callers pass a full packet or the shorter rest.
bool encode_pcm(video_file& video, size_t count) {
    // The encoder may still hold a reference to the last packet's buffer, so the frame gets a
    // buffer of its own before it is overwritten.
    if (av_frame_make_writable(video.sound) < 0) return fail(video, "out of memory");
    video.sound->nb_samples = static_cast<int>(count);
    std::memcpy(video.sound->data[0], video.pending.data(), count * sizeof(int16_t));
    // Times count samples, so the running total before this packet is its start.
    video.sound->pts = video.samples;
    video.samples += static_cast<int64_t>(count);
    video.pending.erase(video.pending.begin(), video.pending.begin() + static_cast<ptrdiff_t>(count));
    return encode(video, video.sound_codec, video.sound_stream, video.sound);
}

// One frame of the resampled sound; a shorter last one is padded with
// silence when the encoder takes only whole frames.
bool encode_resampled(video_file& video, size_t count) {
    if (av_frame_make_writable(video.sound) < 0) return fail(video, "out of memory");
    const int frame_size = video.sound_codec->frame_size;
    const bool small_last = (video.sound_codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    // With a frame size of 1024 and 300 samples left, an encoder without the small-last-frame
    // capability gets 1024, of which 724 are zeros; one with it gets just the 300.
    const size_t coded = frame_size > 0 && !small_last ? static_cast<size_t>(frame_size) : count;
    video.sound->nb_samples = static_cast<int>(coded);
    auto* out = reinterpret_cast<float*>(video.sound->data[0]);
    std::copy(video.pending_resampled.begin(), video.pending_resampled.begin() + static_cast<ptrdiff_t>(count), out);
    std::fill(out + count, out + coded, 0.0f);
    video.sound->pts = video.samples;
    // The padding counts too, as it takes up time in the stream.
    video.samples += static_cast<int64_t>(coded);
    video.pending_resampled.erase(video.pending_resampled.begin(),
                                  video.pending_resampled.begin() + static_cast<ptrdiff_t>(count));
    return encode(video, video.sound_codec, video.sound_stream, video.sound);
}

// Appends the converted sound to `pending_resampled`. Null `samples` with a count of 0 drains what
// the resampler still holds back.
bool resample(video_file& video, const int16_t* samples, size_t count) {
    const int room = swr_get_out_samples(video.resampler, static_cast<int>(count));
    if (room < 0) return fail(video, "resampling failed");
    const size_t before = video.pending_resampled.size();
    // `room` is an upper bound: the vector grows by that much first and is cut back to what was
    // really made.
    video.pending_resampled.resize(before + static_cast<size_t>(room));
    // Taken after the resize, which may move the storage.
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(video.pending_resampled.data() + before)};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int made = swr_convert(video.resampler, out, room, samples ? in : nullptr, static_cast<int>(count));
    if (made < 0) return fail(video, "resampling failed: " + av_message(made));
    video.pending_resampled.resize(before + static_cast<size_t>(made));
    return true;
}

}  // namespace

// Samples that do not fill a packet stay pending for the next call or for finish_sound. A file
// without sound accepts them and drops them.
bool video_encoding::take_samples(video_file& video, const int16_t* samples, size_t count) {
    if (!video.sound_codec) return true;
    if (!video.resampler) {
        video.pending.insert(video.pending.end(), samples, samples + count);
        while (video.pending.size() >= pcm_packet_samples)
            if (!encode_pcm(video, pcm_packet_samples)) return false;
        return true;
    }
    if (!resample(video, samples, count)) return false;
    const auto frame = static_cast<size_t>(video.sound_codec->frame_size);
    while (video.pending_resampled.size() >= frame)
        if (!encode_resampled(video, frame)) return false;
    return true;
}

// The order matters: the resampler's tail comes out first, then the pending rest is encoded, and
// only then is the encoder flushed.
bool video_encoding::finish_sound(video_file& video) {
    if (!video.sound_codec) return true;
    if (video.resampler) {
        if (!resample(video, nullptr, 0)) return false;
        const auto frame = static_cast<size_t>(video.sound_codec->frame_size);
        while (!video.pending_resampled.empty())
            if (!encode_resampled(video, std::min(frame, video.pending_resampled.size()))) return false;
    } else if (!video.pending.empty() && !encode_pcm(video, video.pending.size())) {
        return false;
    }
    // A null frame tells the encoder that the sound has ended, so it hands over the packets it
    // still holds.
    return encode(video, video.sound_codec, video.sound_stream, nullptr);
}
