#include "capture/video_file.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "capture/picture.h"

namespace {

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
    const int big_w = picture_width * k, big_h = picture_height * k;
    const auto out_format = static_cast<AVPixelFormat>(format);
    if (big_w == size.width && big_h == size.height) {
        // The enlargement is the output already: one nearest-neighbour pass.
        scaler.fit = sws_getContext(picture_width, picture_height, AV_PIX_FMT_0RGB32, size.width, size.height,
                                    out_format, SWS_POINT, nullptr, nullptr, nullptr);
        return scaler.fit && tag_colour(scaler.fit, video_range);
    }
    if (k > 1) {
        scaler.enlarge = sws_getContext(picture_width, picture_height, AV_PIX_FMT_0RGB32, big_w, big_h,
                                        AV_PIX_FMT_0RGB32, SWS_POINT, nullptr, nullptr, nullptr);
        scaler.enlarged = av_frame_alloc();
        if (!scaler.enlarge || !scaler.enlarged) return false;
        scaler.enlarged->format = AV_PIX_FMT_0RGB32;
        scaler.enlarged->width = big_w;
        scaler.enlarged->height = big_h;
        if (av_frame_get_buffer(scaler.enlarged, 0) < 0) return false;
    }
    scaler.fit = sws_getContext(big_w, big_h, AV_PIX_FMT_0RGB32, size.width, size.height, out_format,
                                SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    return scaler.fit && tag_colour(scaler.fit, video_range);
}

bool video_scale(video_scaler& scaler, const uint32_t* pixels, AVFrame* out) {
    const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(pixels), nullptr, nullptr, nullptr};
    const int source_stride[4] = {static_cast<int>(picture_width * sizeof(uint32_t)), 0, 0, 0};
    if (scaler.enlarge) {
        if (sws_scale(scaler.enlarge, source, source_stride, 0, scaler.source_height, scaler.enlarged->data,
                      scaler.enlarged->linesize) <= 0)
            return false;
        return sws_scale(scaler.fit, scaler.enlarged->data, scaler.enlarged->linesize, 0, scaler.enlarged->height,
                         out->data, out->linesize) > 0;
    }
    return sws_scale(scaler.fit, source, source_stride, 0, scaler.source_height, out->data, out->linesize) > 0;
}

void video_scaler_close(video_scaler& scaler) {
    sws_freeContext(scaler.enlarge);
    sws_freeContext(scaler.fit);
    av_frame_free(&scaler.enlarged);
    scaler = video_scaler{};
}
