#pragma once
// A video file as a viewer's demuxer and decoders see it (libavformat and
// libavcodec): the streams' parameters, every decoded picture with its time,
// and the decoded sound.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// What a viewer's demuxer and decoders make of a file. Pictures stay in
// the decoder's own format (planar YUV for the shared formats, 0RGB for FFV1).
struct played_file {
    std::string demuxer;
    AVCodecID picture_codec = AV_CODEC_ID_NONE, sound_codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    AVRational frame_rate{0, 1}, aspect{0, 1};
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    double duration = 0;                // the container's, in seconds
    std::vector<double> picture_times;  // presentation time of each decoded picture
    std::vector<AVFrame*> pictures;
    int sample_rate = 0;
    double sound_start = 0;    // time of the first decoded sample
    std::vector<float> sound;  // decoded samples, from sound_start
    played_file() = default;
    played_file(const played_file&) = delete;
    ~played_file() {
        for (AVFrame*& f : pictures) av_frame_free(&f);
    }
};

// Whether a decoded 0RGB picture has the colours of `want`, a 640-wide
// picture, its unused top byte aside. Rows that are the same to the byte
// are taken whole (the tests' own code is unoptimised).
inline bool same_rgb(const AVFrame* f, const std::vector<uint32_t>& want) {
    if (f->width > 640 || static_cast<size_t>(f->width) * f->height > want.size()) return false;
    const uint32_t* wanted = want.data();
    for (int y = 0; y < f->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0]);
        const uint32_t* wanted_row = wanted + static_cast<size_t>(y) * 640;
        if (std::memcmp(row, wanted_row, static_cast<size_t>(f->width) * sizeof(uint32_t)) == 0) continue;
        for (int x = 0; x < f->width; ++x)
            if ((row[x] & 0xFFFFFF) != (wanted_row[x] & 0xFFFFFF)) return false;
    }
    return true;
}

inline float sample_value(const AVFrame* frame, int i) {
    switch (frame->format) {
        case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(frame->data[0])[i] / 32768.0f;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP: return reinterpret_cast<const float*>(frame->data[0])[i];
        default: ADD_FAILURE() << "sample format " << frame->format; return 0;
    }
}

inline void play_file(const std::string& path, played_file& out) {
    AVFormatContext* input = nullptr;
    ASSERT_GE(avformat_open_input(&input, path.c_str(), nullptr, nullptr), 0) << "cannot open " << path;
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    out.demuxer = input->iformat->name;
    out.duration = input->duration > 0 ? input->duration / double(AV_TIME_BASE) : 0;
    const int picture = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int sound = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(picture, 0);
    AVCodecContext* codecs[2] = {nullptr, nullptr};
    for (int s : {picture, sound}) {
        if (s < 0) continue;
        const AVCodecParameters* par = input->streams[s]->codecpar;
        AVCodecContext* c = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
        avcodec_parameters_to_context(c, par);
        c->pkt_timebase = input->streams[s]->time_base;
        EXPECT_EQ(avcodec_open2(c, c->codec, nullptr), 0);
        codecs[s == picture ? 0 : 1] = c;
    }
    const AVStream* ps = input->streams[picture];
    out.picture_codec = ps->codecpar->codec_id;
    out.width = ps->codecpar->width;
    out.height = ps->codecpar->height;
    out.frame_rate = ps->r_frame_rate;
    out.aspect = av_guess_sample_aspect_ratio(input, input->streams[picture], nullptr);
    out.primaries = ps->codecpar->color_primaries;
    out.transfer = ps->codecpar->color_trc;
    out.matrix = ps->codecpar->color_space;
    out.range = ps->codecpar->color_range;
    if (sound >= 0) {
        out.sound_codec = input->streams[sound]->codecpar->codec_id;
        out.sample_rate = input->streams[sound]->codecpar->sample_rate;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool sound_started = false;
    auto take = [&](int which) {
        while (avcodec_receive_frame(codecs[which], frame) == 0) {
            const AVRational tb = input->streams[which == 0 ? picture : sound]->time_base;
            const double t = frame->best_effort_timestamp * av_q2d(tb);
            if (which == 0) {
                out.picture_times.push_back(t);
                out.pictures.push_back(av_frame_clone(frame));
            } else {
                if (!sound_started) out.sound_start = t;
                sound_started = true;
                for (int i = 0; i < frame->nb_samples; ++i) out.sound.push_back(sample_value(frame, i));
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        const int which = packet->stream_index == picture ? 0 : packet->stream_index == sound ? 1 : -1;
        if (which >= 0 && codecs[which]) {
            avcodec_send_packet(codecs[which], packet);
            take(which);
        }
        av_packet_unref(packet);
    }
    for (int which : {0, 1}) {
        if (!codecs[which]) continue;
        avcodec_send_packet(codecs[which], nullptr);
        take(which);
        avcodec_free_context(&codecs[which]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&input);
}
