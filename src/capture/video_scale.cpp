#include "capture/video_file.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <thread>

#include "capture/picture.h"

namespace {

// The caller keeps its pixels: the buffer lent to the scaler frees nothing.
void keep_pixels(void*, uint8_t*) {}

// Scaling a picture for 2160 lines takes longer than the show takes to make
// it: the scaler cuts each picture into slices for a few threads.
constexpr unsigned max_scale_threads = 8;

SwsContext* make_context(int src_w, int src_h, AVPixelFormat src, int dst_w, int dst_h, AVPixelFormat dst, int flags) {
    SwsContext* c = sws_alloc_context();
    if (!c) return nullptr;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, max_scale_threads);
    if (av_opt_set_int(c, "srcw", src_w, 0) < 0 || av_opt_set_int(c, "srch", src_h, 0) < 0 ||
        av_opt_set_int(c, "src_format", src, 0) < 0 || av_opt_set_int(c, "dstw", dst_w, 0) < 0 ||
        av_opt_set_int(c, "dsth", dst_h, 0) < 0 || av_opt_set_int(c, "dst_format", dst, 0) < 0 ||
        av_opt_set_int(c, "sws_flags", flags, 0) < 0 || av_opt_set_int(c, "threads", threads, 0) < 0 ||
        sws_init_context(c, nullptr, nullptr) < 0) {
        sws_freeContext(c);
        return nullptr;
    }
    return c;
}

// The table the scaler converts to YUV with: BT.709, in the video range when
// asked. The source is full-range RGB, whose table is not used.
bool tag_colour(SwsContext* context, bool video_range) {
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    return sws_setColorspaceDetails(context, bt709, 1, bt709, video_range ? 0 : 1, 0, 1 << 16, 1 << 16) >= 0;
}

}  // namespace

video_size video_output_size(video_codec_family family, const video_settings& settings) {
    if (family == video_lossless && settings.height == 0) return {picture_width, picture_height};
    const int height = settings.height > 0 ? settings.height : 1080;
    // 4:3 with square pixels; the encoders want both sides even.
    const int width = (height * 4 / 3 + 1) & ~1;
    return {width, (height + 1) & ~1};
}

int video_integer_factor(video_size size) {
    // The smallest whole number that makes the picture at least as large as
    // the output both ways: the area filter then only ever shrinks.
    const int across = (size.width + picture_width - 1) / picture_width;
    const int down = (size.height + picture_height - 1) / picture_height;
    return std::max(1, std::max(across, down));
}

bool video_scaler_open(video_scaler& scaler, video_size size, int format, bool video_range) {
    video_scaler_close(scaler);
    const int k = video_integer_factor(size);
    scaler.source_width = picture_width;
    scaler.source_height = picture_height;
    scaler.source = av_frame_alloc();
    if (!scaler.source) return false;
    const int big_w = picture_width * k, big_h = picture_height * k;
    const auto out_format = static_cast<AVPixelFormat>(format);
    if (big_w == size.width && big_h == size.height) {
        // The enlargement is the output already: one nearest-neighbour pass.
        scaler.fit = make_context(picture_width, picture_height, AV_PIX_FMT_0RGB32, size.width, size.height, out_format,
                                  SWS_POINT);
        return scaler.fit && tag_colour(scaler.fit, video_range);
    }
    if (k > 1) {
        scaler.factor = k;
        scaler.enlarged = av_frame_alloc();
        if (!scaler.enlarged) return false;
        scaler.enlarged->format = AV_PIX_FMT_0RGB32;
        scaler.enlarged->width = big_w;
        scaler.enlarged->height = big_h;
        if (av_frame_get_buffer(scaler.enlarged, 0) < 0) return false;
    }
    scaler.fit =
        make_context(big_w, big_h, AV_PIX_FMT_0RGB32, size.width, size.height, out_format, SWS_AREA | SWS_ACCURATE_RND);
    return scaler.fit && tag_colour(scaler.fit, video_range);
}

namespace {

// Each pixel k x k times: a row is widened once and copied down k times
// (what a nearest-neighbour scaler does, without its per-pixel filter).
void enlarge(const uint32_t* pixels, int k, AVFrame* out) {
    for (int y = 0; y < picture_height; ++y) {
        const uint32_t* in = pixels + static_cast<size_t>(y) * picture_width;
        auto* first = reinterpret_cast<uint32_t*>(out->data[0] + static_cast<ptrdiff_t>(y) * k * out->linesize[0]);
        for (int x = 0; x < picture_width; ++x) std::fill_n(first + static_cast<ptrdiff_t>(x) * k, k, in[x]);
        for (int r = 1; r < k; ++r)
            std::memcpy(out->data[0] + (static_cast<ptrdiff_t>(y) * k + r) * out->linesize[0], first,
                        static_cast<size_t>(picture_width) * k * sizeof(uint32_t));
    }
}

}  // namespace

bool video_scale(video_scaler& scaler, const uint32_t* pixels, AVFrame* out) {
    if (scaler.factor > 1) {
        if (av_frame_make_writable(scaler.enlarged) < 0) return false;
        enlarge(pixels, scaler.factor, scaler.enlarged);
        return sws_scale_frame(scaler.fit, out, scaler.enlarged) >= 0;
    }
    // The scaler's threads work on frames; this one only lends the pixels.
    AVFrame* source = scaler.source;
    source->format = AV_PIX_FMT_0RGB32;
    source->width = scaler.source_width;
    source->height = scaler.source_height;
    source->data[0] = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(pixels));
    source->linesize[0] = static_cast<int>(picture_width * sizeof(uint32_t));
    source->buf[0] = av_buffer_create(source->data[0], static_cast<size_t>(source->linesize[0]) * source->height,
                                      keep_pixels, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0]) return false;
    const bool ok = sws_scale_frame(scaler.fit, out, source) >= 0;
    av_frame_unref(source);
    return ok;
}

void video_scaler_close(video_scaler& scaler) {
    sws_freeContext(scaler.fit);
    av_frame_free(&scaler.enlarged);
    av_frame_free(&scaler.source);
    scaler = video_scaler{};
}
