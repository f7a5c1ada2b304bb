#include "capture/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <thread>

#include "capture/picture.h"

namespace {

// Sound goes to the muxer in packets of this many samples (41 ms at the
// chip's rate), so a tick's worth of samples does not make a packet of its own.
constexpr size_t sound_packet_samples = 2048;
// A fixed slice count keeps the file the same on every machine; the threads
// only decide how many slices are coded at once. Sixteen slices keep eight
// threads busy even when some strips of the picture cost more than others.
constexpr int picture_slices = 16;
constexpr unsigned max_picture_threads = 8;

std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool fail(video_file& video, const std::string& what) {
    if (video.error.empty()) video.error = what;
    return false;
}

bool write_packets(video_file& video, AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        const int got = avcodec_receive_packet(codec, video.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return fail(video, "encoding failed: " + av_message(got));
        if (video.packet->duration == 0 && codec == video.picture_codec) video.packet->duration = 1;
        av_packet_rescale_ts(video.packet, codec->time_base, stream->time_base);
        video.packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(video.format, video.packet);
        if (written < 0) return fail(video, "writing failed: " + av_message(written));
    }
}

bool encode(video_file& video, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    const int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) return fail(video, "encoding failed: " + av_message(sent));
    return write_packets(video, codec, stream);
}

bool encode_sound(video_file& video, size_t count) {
    if (av_frame_make_writable(video.sound) < 0) return fail(video, "out of memory");
    video.sound->nb_samples = static_cast<int>(count);
    std::memcpy(video.sound->data[0], video.pending.data(), count * sizeof(int16_t));
    video.sound->pts = video.samples;
    video.samples += static_cast<int64_t>(count);
    video.pending.erase(video.pending.begin(), video.pending.begin() + static_cast<ptrdiff_t>(count));
    return encode(video, video.sound_codec, video.sound_stream, video.sound);
}

void release(video_file& video) {
    if (video.format && video.format->pb) avio_closep(&video.format->pb);
    avformat_free_context(video.format);
    avcodec_free_context(&video.picture_codec);
    avcodec_free_context(&video.sound_codec);
    av_frame_free(&video.picture);
    av_frame_free(&video.sound);
    av_packet_free(&video.packet);
    video.format = nullptr;
    video.picture_stream = video.sound_stream = nullptr;
    video.pending.clear();
}

bool open_picture(video_file& video, bool global_header) {
    const AVCodec* ffv1 = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (!ffv1) return fail(video, "this FFmpeg has no FFV1 encoder");
    AVCodecContext* c = video.picture_codec = avcodec_alloc_context3(ffv1);
    video.picture_stream = avformat_new_stream(video.format, nullptr);
    video.picture = av_frame_alloc();
    if (!c || !video.picture_stream || !video.picture) return fail(video, "out of memory");
    c->width = picture_width;
    c->height = picture_height;
    // Native-endian 0xXXRRGGBB words, as the scan-out makes them; the top
    // byte is not coded.
    c->pix_fmt = AV_PIX_FMT_0RGB32;
    c->time_base = AVRational{video_frame_seconds_num, video_frame_seconds_den};
    c->framerate = AVRational{video_frame_seconds_den, video_frame_seconds_num};
    // A 320 x 200 (or 640 x 400) screen filled a 4:3 monitor.
    c->sample_aspect_ratio = AVRational{5, 6};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->thread_type = FF_THREAD_SLICE;
    c->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, max_picture_threads));
    c->slices = picture_slices;
    // Slices need version 3; the range coder makes files half the size of
    // Golomb-Rice coding for about a quarter more time.
    c->level = 3;
    if (av_opt_set_int(c->priv_data, "coder", 1, 0) < 0)
        return fail(video, "this FFmpeg's FFV1 encoder has no range coder");
    const int opened = avcodec_open2(c, ffv1, nullptr);
    if (opened < 0) return fail(video, "cannot start the FFV1 encoder: " + av_message(opened));
    video.picture_stream->time_base = c->time_base;
    video.picture_stream->avg_frame_rate = c->framerate;
    video.picture_stream->r_frame_rate = c->framerate;
    video.picture_stream->sample_aspect_ratio = c->sample_aspect_ratio;
    if (avcodec_parameters_from_context(video.picture_stream->codecpar, c) < 0) return fail(video, "out of memory");
    video.picture->format = c->pix_fmt;
    video.picture->width = c->width;
    video.picture->height = c->height;
    if (av_frame_get_buffer(video.picture, 0) < 0) return fail(video, "out of memory");
    return true;
}

bool open_sound(video_file& video, uint32_t sample_rate, bool global_header) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!pcm) return fail(video, "this FFmpeg has no PCM encoder");
    AVCodecContext* c = video.sound_codec = avcodec_alloc_context3(pcm);
    video.sound_stream = avformat_new_stream(video.format, nullptr);
    video.sound = av_frame_alloc();
    if (!c || !video.sound_stream || !video.sound) return fail(video, "out of memory");
    c->sample_rate = static_cast<int>(sample_rate);
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, c->sample_rate};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(c, pcm, nullptr);
    if (opened < 0) return fail(video, "cannot start the PCM encoder: " + av_message(opened));
    video.sound_stream->time_base = c->time_base;
    if (avcodec_parameters_from_context(video.sound_stream->codecpar, c) < 0) return fail(video, "out of memory");
    video.sound->format = c->sample_fmt;
    video.sound->sample_rate = c->sample_rate;
    video.sound->nb_samples = static_cast<int>(sound_packet_samples);
    if (av_channel_layout_copy(&video.sound->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(video.sound, 0) < 0)
        return fail(video, "out of memory");
    return true;
}

}  // namespace

bool video_open(video_file& video, const std::string& path, uint32_t sample_rate, std::string& error) {
    video.error.clear();
    video.pictures = 0;
    video.samples = 0;
    video.pending.clear();
    // Muxer notes (such as QuickTime's about fine time bases) are not the
    // show's business; real errors still come through.
    av_log_set_level(AV_LOG_ERROR);
    if (avformat_alloc_output_context2(&video.format, nullptr, nullptr, path.c_str()) < 0 || !video.format) {
        error = path + ": cannot tell the container from the name (use .mkv, .mov or .nut)";
        return false;
    }
    video.format->flags |= AVFMT_FLAG_BITEXACT;
    const bool global_header = (video.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    video.packet = av_packet_alloc();
    bool ok = video.packet ? true : fail(video, "out of memory");
    ok = ok && open_picture(video, global_header);
    if (ok && sample_rate > 0) ok = open_sound(video, sample_rate, global_header);
    if (ok && !(video.format->oformat->flags & AVFMT_NOFILE)) {
        const int opened = avio_open(&video.format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (opened < 0) ok = fail(video, "cannot write: " + av_message(opened));
    }
    if (ok) {
        const int header = avformat_write_header(video.format, nullptr);
        if (header < 0) {
            // A muxer that cannot carry a stream refuses it as an invalid
            // argument; anything else is the file itself.
            const AVOutputFormat* container = video.format->oformat;
            const bool refused = header == AVERROR(EINVAL) || header == AVERROR(ENOSYS) || header == AVERROR_PATCHWELCOME;
            ok = fail(video, refused ? std::string("the ") + container->name + " container does not take FFV1 and PCM"
                                     : "cannot start the file: " + av_message(header));
        }
    }
    if (!ok) {
        error = path + ": " + video.error;
        const bool created = video.format && video.format->pb;
        release(video);
        if (created) std::remove(path.c_str());
        return false;
    }
    return true;
}

bool video_add_picture(video_file& video, const uint32_t* pixels, int64_t slot) {
    if (!video.error.empty() || !video.format) return false;
    if (slot < video.pictures) return true;
    // The screen kept showing the last picture through slots nobody presented.
    for (; video.pictures > 0 && video.pictures < slot; ++video.pictures) {
        video.picture->pts = video.pictures;
        if (!encode(video, video.picture_codec, video.picture_stream, video.picture)) return false;
    }
    if (av_frame_make_writable(video.picture) < 0) return fail(video, "out of memory");
    const size_t row_bytes = picture_width * sizeof(uint32_t);
    for (int y = 0; y < picture_height; ++y)
        std::memcpy(video.picture->data[0] + static_cast<ptrdiff_t>(y) * video.picture->linesize[0],
                    pixels + static_cast<size_t>(y) * picture_width, row_bytes);
    // Before the first picture there was nothing else to show.
    for (; video.pictures <= slot; ++video.pictures) {
        video.picture->pts = video.pictures;
        if (!encode(video, video.picture_codec, video.picture_stream, video.picture)) return false;
    }
    return true;
}

bool video_add_samples(video_file& video, const int16_t* samples, size_t count) {
    if (!video.error.empty() || !video.format) return false;
    if (!video.sound_codec) return true;
    video.pending.insert(video.pending.end(), samples, samples + count);
    while (video.pending.size() >= sound_packet_samples)
        if (!encode_sound(video, sound_packet_samples)) return false;
    return true;
}

bool video_close(video_file& video, std::string& error) {
    if (!video.format) {
        error = video.error;
        return video.error.empty();
    }
    if (video.error.empty() && video.sound_codec && !video.pending.empty()) encode_sound(video, video.pending.size());
    if (video.error.empty()) encode(video, video.picture_codec, video.picture_stream, nullptr);
    if (video.error.empty() && video.sound_codec) encode(video, video.sound_codec, video.sound_stream, nullptr);
    if (video.error.empty()) {
        const int done = av_write_trailer(video.format);
        if (done < 0) fail(video, "completing the file failed: " + av_message(done));
    }
    if (video.format->pb && video.error.empty()) {
        const int closed = avio_closep(&video.format->pb);
        if (closed < 0) fail(video, "closing the file failed: " + av_message(closed));
    }
    release(video);
    error = video.error;
    return video.error.empty();
}
