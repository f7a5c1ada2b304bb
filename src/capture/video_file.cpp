// The video file's container and its streams: which muxer and encoders a
// name asks for, how they are set up, and completing the file.

#include "capture/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "capture/picture.h"
#include "capture/video_encoding.h"
#include "os/terminal.h"

using video_encoding::av_message;
using video_encoding::encode;
using video_encoding::encode_jobs;
using video_encoding::fail;
using video_encoding::finish_sound;
using video_encoding::pcm_packet_samples;

namespace {

// Extensions have to be in lower case for ends_with(), and containers with the same codecs next to
// each other for video_container_names().
const video_container containers[] = {
    {".mkv", "matroska", video_lossless, "FFV1 and PCM"}, {".mov", "mov", video_lossless, "FFV1 and PCM"},
    {".nut", "nut", video_lossless, "FFV1 and PCM"},      {".mp4", "mp4", video_h264, "H.264 and AAC"},
    {".webm", "webm", video_vp9, "VP9 and Opus"},
};

// A fixed slice count keeps the FFV1 file the same on every machine; the
// threads only decide how many slices are coded at once. Sixteen slices keep
// eight threads busy even when some strips of the picture cost more than others.
constexpr int ffv1_slices = 16;
// The shared formats' sound.
constexpr int shared_sound_rate = 48000;

// Lowers only `s`: "Show.MKV" ends with ".mkv", but a `tail` with capitals would not match.
bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

// What FFmpeg and the encoders under it log as an error stays off the
// terminal: the first such line is kept for the failure it explains, which
// the caller then says in one line of its own.
std::mutex library_lock;
std::string library_error;    // the first error line since it was last taken
std::string library_partial;  // a line still being logged in pieces
bool library_line_done = false;

void note_library_line(const char* text);

void keep_library_error(void*, int level, const char* format, va_list args) {
    // FFmpeg leaves the level check to the callback, and a larger number is a less serious
    // message, so warnings and notes end here.
    if (level > AV_LOG_ERROR) return;
    char text[512];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) return;
    note_library_line(text);
}

// Gathers pieces until a newline ends the first line that has text, then ignores the rest: "\nbad
// " followed by "header\nmore" keeps "bad header". The lock is there because encoder threads may
// log too.
void note_library_line(const char* text) {
    std::lock_guard<std::mutex> hold(library_lock);
    if (library_line_done) return;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') {
            library_line_done = !library_partial.empty();
            if (library_line_done) break;
            continue;
        }
        // A library's text is not the terminal's to interpret.
        library_partial += std::iscntrl(static_cast<unsigned char>(*c)) ? '?' : *c;
    }
    if (library_line_done) library_error = library_partial;
}

// Hands over the kept line, or an unfinished one when no newline came, and resets everything so
// that an old message cannot explain the next failure.
std::string take_library_error() {
    std::lock_guard<std::mutex> hold(library_lock);
    std::string said = library_line_done ? library_error : library_partial;
    while (!said.empty() && said.front() == ' ') said.erase(said.begin());
    library_error.clear();
    library_partial.clear();
    library_line_done = false;
    return said;
}

// Said by FFmpeg (ENOMEM's text, its allocation notes) or by an encoder under
// it (libx264: "malloc of size N failed", libvpx: "Memory allocation error").
bool short_of_memory(const std::string& text) {
    std::string lower;
    for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("alloc") != std::string::npos || lower.find("out of memory") != std::string::npos ||
           lower.find("cannot allocate memory") != std::string::npos;
}

// libx264 says why it cannot start on the standard error itself, before
// FFmpeg's log can take the line: the encoder starts with the standard error
// in a scratch file, whose first line is kept as a library's logged error.
int open_encoder(AVCodecContext* c, const AVCodec* encoder) {
    std::FILE* scratch = std::tmpfile();
    const int64_t saved = scratch ? os_divert_error_stream(scratch) : -1;
    const int opened = avcodec_open2(c, encoder, nullptr);
    if (saved < 0) {
        if (scratch) std::fclose(scratch);
        return opened;
    }
    // Put back first, whether or not the encoder opened, since the whole process shares the
    // standard error. If FFmpeg has already logged a full line, note_library_line() keeps that one
    // and ignores the scratch file's.
    os_restore_error_stream(saved);
    char line[512] = {};
    std::rewind(scratch);
    if (std::fgets(line, sizeof line, scratch)) note_library_line(line);
    std::fclose(scratch);
    return opened;
}

// ---- opening ----

void set_colour_tags(AVCodecContext* c, bool yuv) {
    // Without tags a player has to guess the matrix and range of YUV pictures, and a wrong guess
    // shifts the colours. AVCOL_RANGE_MPEG means luma from 16 to 235.
    if (!yuv) return;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
}

bool configure_ffv1(video_file& video, AVCodecContext* c) {
    // Native-endian 0xXXRRGGBB words, as the scan-out makes them; the top
    // byte is not coded.
    c->pix_fmt = AV_PIX_FMT_0RGB32;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    c->thread_type = FF_THREAD_SLICE;
    c->thread_count = video.plan.encoder_threads;
    c->slices = ffv1_slices;
    // Slices need version 3; the range coder makes files half the size of
    // Golomb-Rice coding for about a quarter more time.
    c->level = 3;
    if (av_opt_set_int(c->priv_data, "coder", 1, 0) < 0)
        return fail(video, "this FFmpeg's FFV1 encoder has no range coder");
    return true;
}

// The private options are only stored here and take effect in open_encoder(), so they have to be
// set before it. Setting one fails when the linked FFmpeg does not know it.
bool configure_h264(video_file& video, AVCodecContext* c, int64_t keyframe_interval) {
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = static_cast<int>(keyframe_interval);
    c->thread_count = video.plan.encoder_threads;
    // Quality for sharp pixel edges at the speed of a fast preset.
    if (av_opt_set(c->priv_data, "preset", "veryfast", 0) < 0 || av_opt_set(c->priv_data, "crf", "18", 0) < 0 ||
        av_opt_set(c->priv_data, "profile", "high", 0) < 0)
        return fail(video, "this FFmpeg's libx264 takes no preset");
    // The lean plan gives up some compression for memory: threads share the slices of one frame
    // instead of each holding its own, macroblock-tree analysis is off, and at most one B-frame
    // waits between reference frames.
    if (video.plan.frame_lean && av_opt_set(c->priv_data, "x264-params", "sliced-threads=1:mbtree=0:bframes=1", 0) < 0)
        return fail(video, "this FFmpeg's libx264 takes no x264 parameters");
    return true;
}

bool configure_vp9(video_file& video, AVCodecContext* c, int64_t keyframe_interval) {
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = static_cast<int>(keyframe_interval);
    c->bit_rate = 0;  // constant quality
    c->thread_count = video.plan.encoder_threads;
    // With bit_rate 0 the crf alone sets the quality. "tile-columns" is a base-two logarithm, so 2
    // asks for up to four columns, which the threads can code side by side.
    if (av_opt_set(c->priv_data, "crf", "24", 0) < 0 || av_opt_set(c->priv_data, "deadline", "realtime", 0) < 0 ||
        av_opt_set(c->priv_data, "cpu-used", "8", 0) < 0 || av_opt_set(c->priv_data, "row-mt", "1", 0) < 0 ||
        av_opt_set(c->priv_data, "tile-columns", "2", 0) < 0)
        return fail(video, "this FFmpeg's libvpx-vp9 lacks an option it needs");
    // A negative lookahead leaves libvpx's default in place; 0 is a real setting, with no frames
    // held back.
    if (video.plan.lookahead >= 0 && av_opt_set_int(c->priv_data, "lag-in-frames", video.plan.lookahead, 0) < 0)
        return fail(video, "this FFmpeg's libvpx-vp9 lacks an option it needs");
    return true;
}

// The encoder by name, with its context and stream; null with the failure noted.
const AVCodec* start_stream(video_file& video, const char* encoder_name, AVCodecContext*& codec, AVStream*& stream) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name);
    if (!encoder) {
        fail(video, std::string("this FFmpeg has no ") + encoder_name + " encoder");
        return nullptr;
    }
    // Both results go into the video_file through the references, so release() finds them if a
    // later step fails. The stream belongs to video.format.
    codec = avcodec_alloc_context3(encoder);
    stream = avformat_new_stream(video.format, nullptr);
    if (!codec || !stream) {
        fail(video, "out of memory");
        return nullptr;
    }
    return encoder;
}

// Works in the order FFmpeg needs: size, time base, flags and options, then opening the encoder,
// then describing it in the stream. On false the failure is noted and video_open() releases what
// was made.
bool open_picture(video_file& video, bool global_header) {
    const video_codec_family family = video.container->family;
    const char* const encoder_name = family == video_h264 ? "libx264" : family == video_vp9 ? "libvpx-vp9" : "ffv1";
    const AVCodec* encoder = start_stream(video, encoder_name, video.picture_codec, video.picture_stream);
    if (!encoder) return false;
    AVCodecContext* c = video.picture_codec;
    const video_size size = video_output_size(family, video.settings);
    c->width = size.width;
    c->height = size.height;
    // An fps of 0 means the show's own rate. The time base is the length of one output frame, so a
    // pts is simply a frame number: at 60 fps, frame 90 is at 90/60 = 1.5 seconds.
    if (video.settings.fps == 0) {
        c->time_base = AVRational{video_frame_seconds_num, video_frame_seconds_den};
        c->framerate = AVRational{video_frame_seconds_den, video_frame_seconds_num};
    } else {
        c->time_base = AVRational{1, video.settings.fps};
        c->framerate = AVRational{video.settings.fps, 1};
    }
    // The native 640 x 400 picture filled a 4:3 monitor; scaled pictures
    // are 4:3 with square pixels.
    const bool native = size.width == picture_width && size.height == picture_height && family == video_lossless;
    // Pixels of 5:6 bring 640 x 400 to 4:3, as 640 * 5 = 3200 and 400 * 6 = 2400.
    c->sample_aspect_ratio = native ? AVRational{5, 6} : AVRational{1, 1};
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A key frame every two seconds or so: quick seeking in a player.
    const int64_t keyframes = 2 * (video.settings.fps ? video.settings.fps : 70);
    const bool configured = family == video_h264  ? configure_h264(video, c, keyframes)
                            : family == video_vp9 ? configure_vp9(video, c, keyframes)
                                                  : configure_ffv1(video, c);
    if (!configured) return false;
    set_colour_tags(c, family != video_lossless);
    const int opened = open_encoder(c, encoder);
    if (opened < 0)
        return fail(video, std::string("cannot start the ") + encoder_name + " encoder: " + av_message(opened));
    video.picture_stream->time_base = c->time_base;
    video.picture_stream->avg_frame_rate = c->framerate;
    video.picture_stream->r_frame_rate = c->framerate;
    video.picture_stream->sample_aspect_ratio = c->sample_aspect_ratio;
    // Opening the encoder may have made header data and filled in defaults, so the parameters can
    // be copied only now.
    if (avcodec_parameters_from_context(video.picture_stream->codecpar, c) < 0) return fail(video, "out of memory");
    // fill_picture() reads this flag. H.264 and VP9 go through the scaler even when the size stays
    // the same, because their pixels are YUV and cannot be copied row by row.
    video.scaled = !native;
    if (video.scaled && !video_scaler_open(video.scaler, size, c->pix_fmt, family != video_lossless))
        return fail(video,
                    "cannot scale the picture to " + std::to_string(size.width) + " x " + std::to_string(size.height));
    return true;
}

bool open_sound(video_file& video, uint32_t sample_rate, bool global_header) {
    const video_codec_family family = video.container->family;
    const char* const encoder_name = family == video_h264 ? "aac" : family == video_vp9 ? "libopus" : "pcm_s16le";
    const AVCodec* encoder = start_stream(video, encoder_name, video.sound_codec, video.sound_stream);
    if (!encoder) return false;
    AVCodecContext* c = video.sound_codec;
    video.sound = av_frame_alloc();
    if (!video.sound) return fail(video, "out of memory");
    const bool shared = family != video_lossless;
    c->sample_rate = shared ? shared_sound_rate : static_cast<int>(sample_rate);
    // AAC codes planar floats, Opus interleaved ones: one channel is the same
    // bytes either way.
    c->sample_fmt = !shared ? AV_SAMPLE_FMT_S16 : family == video_h264 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&c->ch_layout, 1);
    c->time_base = AVRational{1, c->sample_rate};
    if (shared) c->bit_rate = 160000;
    if (!shared) c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = open_encoder(c, encoder);
    if (opened < 0)
        return fail(video, std::string("cannot start the ") + encoder_name + " encoder: " + av_message(opened));
    video.sound_stream->time_base = c->time_base;
    if (avcodec_parameters_from_context(video.sound_stream->codecpar, c) < 0) return fail(video, "out of memory");
    video.sound->format = c->sample_fmt;
    video.sound->sample_rate = c->sample_rate;
    // frame_size is known only once the encoder is open; AAC, for one, takes 1024 samples at a
    // time. PCM has no such size and gets the fixed 2048. Format, layout and sample count have to
    // be set before av_frame_get_buffer(), which sizes the buffer from them.
    video.sound->nb_samples = shared ? c->frame_size : static_cast<int>(pcm_packet_samples);
    if (av_channel_layout_copy(&video.sound->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(video.sound, 0) < 0)
        return fail(video, "out of memory");
    if (shared) {
        // A windowed-sinc resampler, longer than the default for a clean top octave.
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        // Turns 16-bit samples at the chip's rate into floats at 48000. Options count when
        // swr_init() runs, so the filter length is set before it.
        if (swr_alloc_set_opts2(&video.resampler, &mono, AV_SAMPLE_FMT_FLT, c->sample_rate, &mono, AV_SAMPLE_FMT_S16,
                                static_cast<int>(sample_rate), 0, nullptr) < 0 ||
            av_opt_set_int(video.resampler, "filter_size", 64, 0) < 0 || swr_init(video.resampler) < 0)
            return fail(video, "cannot resample the sound to 48 kHz");
    }
    return true;
}

// Frees whatever exists so far, so video_open() can call it after a failure at any step: FFmpeg's
// free functions accept null. The encoding thread must not be running, because the queue is
// cleared without the lock. video.error and video.failed stay for the caller to read.
void release(video_file& video) {
    if (video.format && video.format->pb) avio_closep(&video.format->pb);
    avformat_free_context(video.format);
    avcodec_free_context(&video.picture_codec);
    avcodec_free_context(&video.sound_codec);
    av_frame_free(&video.sound);
    av_packet_free(&video.packet);
    swr_free(&video.resampler);
    video_scaler_close(video.scaler);
    // avformat_free_context() frees the streams too but cannot reset our pointers. A null format
    // is how the other calls know that no file is open.
    video.format = nullptr;
    video.picture_stream = video.sound_stream = nullptr;
    video.pending.clear();
    video.pending_resampled.clear();
    for (auto& job : video.queue)
        if (job) av_frame_free(&job->picture);
    for (auto& job : video.spare) av_frame_free(&job->picture);
    if (video.held) av_frame_free(&video.held->picture);
    video.queue.clear();
    video.spare.clear();
    video.held.reset();
}

}  // namespace

namespace video_encoding {

void keep_library_errors() {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(keep_library_error);
    take_library_error();
}

std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Takes the library's line even when a failure is already noted, so it cannot turn up in a later
// message. "out of memory" at 1920 x 1080 becomes "not enough memory to encode 1920 x 1080
// pictures". The lock is taken here, so the caller must not hold it.
bool fail(video_file& video, const std::string& what) {
    const std::string said = take_library_error();
    std::string message = what;
    if (short_of_memory(what) || short_of_memory(said)) {
        message = "not enough memory";
        if (video.container) {
            const video_size size = video_output_size(video.container->family, video.settings);
            message += " to encode " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pictures";
        }
    } else if (!said.empty()) {
        message += " (" + said + ")";
    }
    std::lock_guard<std::mutex> hold(video.lock);
    if (!video.failed) {
        video.failed = true;
        video.error = message;
    }
    return false;
}

bool has_failed(video_file& video) {
    std::lock_guard<std::mutex> hold(video.lock);
    return video.failed;
}

// One frame may give no packet or several, since encoders hold frames back. EAGAIN means the
// encoder wants another frame first, AVERROR_EOF that it has been emptied; both are normal ends.
bool write_packets(video_file& video, AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        const int got = avcodec_receive_packet(codec, video.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return fail(video, "encoding failed: " + av_message(got));
        // One unit of the codec's time base is one picture, so this has to come before the
        // rescaling.
        if (video.packet->duration == 0 && codec == video.picture_codec) video.packet->duration = 1;
        // The muxer may have picked another time base with the header. In thousandths, pts 30 at
        // 60 fps becomes 30 * 1000 / 60 = 500.
        av_packet_rescale_ts(video.packet, codec->time_base, stream->time_base);
        video.packet->stream_index = stream->index;
        // Puts the packets of both streams in time order and takes over the packet's data, leaving
        // video.packet blank for the next round.
        const int written = av_interleaved_write_frame(video.format, video.packet);
        if (written < 0) return fail(video, "writing failed: " + av_message(written));
    }
}

// Taking all packets after each frame leaves the encoder room for the next one. A null frame
// starts the final draining, after which this encoder takes no more frames.
bool encode(video_file& video, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    const int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) return fail(video, "encoding failed: " + av_message(sent));
    return write_packets(video, codec, stream);
}

}  // namespace video_encoding

// The length test rejects a bare ".mkv" and keeps the index before the extension from wrapping;
// "shots/.mkv" is rejected for its slash. The result points into the constant table, so nobody
// frees it.
const video_container* video_container_for(const std::string& path) {
    for (const video_container& c : containers)
        if (ends_with(path, c.extension) && path.size() > std::strlen(c.extension) &&
            path[path.size() - std::strlen(c.extension) - 1] != '/')
            return &c;
    return nullptr;
}

std::string video_container_names() {
    std::string names;
    const char* last_codecs = nullptr;
    // Codecs are added when they change and once after the loop: ".mkv, .mov, .nut (FFV1 and PCM),
    // .mp4 (H.264 and AAC), .webm (VP9 and Opus)".
    for (const video_container& c : containers) {
        if (last_codecs && std::strcmp(last_codecs, c.codecs) != 0) names += std::string(" (") + last_codecs + ")";
        if (!names.empty()) names += ", ";
        names += c.extension;
        last_codecs = c.codecs;
    }
    return names + " (" + last_codecs + ")";
}

bool video_fps_allowed(int fps) { return fps == 0 || fps == 30 || fps == 50 || fps == 60; }

// The checks on name, rate and height return before anything is allocated; a failure after them
// has to go through release(). `video` must not be open already, as its state is reset without
// freeing anything.
bool video_open(video_file& video, const std::string& path, uint32_t sample_rate, const video_settings& settings,
                std::string& error) {
    video.error.clear();
    video.failed = false;
    video.closing = false;
    video.frames = 0;
    // take_picture() drops a slot that is not above the held one, so -1 lets slot 0 through.
    video.held_slot = -1;
    video.samples = 0;
    video.queued_pictures = 0;
    video.pending.clear();
    video.pending_resampled.clear();
    video.path = path;
    video.settings = settings;
    video.container = video_container_for(path);
    if (!video.container) {
        error = path + ": not a video name this program writes; use " + video_container_names();
        return false;
    }
    if (!video_fps_allowed(settings.fps)) {
        error = path + ": the frame rate must be the show's own, 30, 50 or 60";
        return false;
    }
    if (settings.height != 0 && (settings.height < video_min_height || settings.height > video_max_height)) {
        error = path + ": the height must be from " + std::to_string(video_min_height) + " to " +
                std::to_string(video_max_height);
        return false;
    }
    video.plan = video_plan_for(video.container->family, video_output_size(video.container->family, settings),
                                std::thread::hardware_concurrency());
    // A caller that has set written_path writes to that file while messages name `path`. The muxer
    // follows `path` alone.
    if (video.written_path.empty()) video.written_path = path;
    // Muxer notes (such as QuickTime's about fine time bases) are not the
    // show's business; real errors are said with the failure they cause.
    video_encoding::keep_library_errors();
    bool ok = avformat_alloc_output_context2(&video.format, nullptr, video.container->muxer,
                                             video.written_path.c_str()) >= 0 &&
              video.format;
    if (!ok) fail(video, std::string("this FFmpeg has no ") + video.container->muxer + " writer");
    if (ok && video.container->family == video_lossless) video.format->flags |= AVFMT_FLAG_BITEXACT;
    const bool global_header = ok && (video.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    if (ok) {
        video.packet = av_packet_alloc();
        ok = video.packet ? true : fail(video, "out of memory");
    }
    ok = ok && open_picture(video, global_header);
    if (ok && sample_rate > 0) ok = open_sound(video, sample_rate, global_header);
    if (ok) {
        // Opened after the encoders, because opening truncates: a failed encoder start leaves an
        // existing file as it was.
        const int opened = avio_open(&video.format->pb, video.written_path.c_str(), AVIO_FLAG_WRITE);
        if (opened < 0) ok = fail(video, "cannot write: " + av_message(opened));
    }
    if (ok) {
        AVDictionary* options = nullptr;
        // The index first, so a player (or a video site) starts before the whole file is there.
        if (video.container->family == video_h264) av_dict_set(&options, "movflags", "+faststart", 0);
        const int header = avformat_write_header(video.format, &options);
        av_dict_free(&options);
        if (header < 0) ok = fail(video, "cannot start the file: " + av_message(header));
    }
    if (!ok) {
        error = path + ": " + video.error;
        release(video);
        return false;
    }
    try {
        // One more than the queue's limit, for the held picture: with a limit of 8 there are at
        // most 9 picture jobs, and handing one back under the lock cannot throw.
        video.spare.reserve(video.plan.queued_pictures + 1);
        // Started last, when all it uses is ready. The thread keeps the address of `video`, so the
        // object must stay in place until video_close() has joined it.
        video.worker = std::thread(encode_jobs, &video);
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory";
        release(video);
        return false;
    } catch (const std::system_error& e) {
        error = path + ": cannot start the encoding thread: " + e.code().message();
        release(video);
        return false;
    }
    return true;
}

// Once the thread has ended, the remaining sound, the encoder's last pictures and the trailer have
// to follow in this order, and a failure skips what is left. Earlier failures are reported here
// too, and a second call gives the same result.
bool video_close(video_file& video, std::string& error) {
    if (!video.format) {
        error = video.error;
        return !video.failed;
    }
    {
        std::lock_guard<std::mutex> hold(video.lock);
        // Set under the lock so the thread cannot miss it between testing its condition and going
        // to sleep. Queued jobs are still coded, as the thread leaves only on an empty queue.
        video.closing = true;
    }
    video.job_ready.notify_all();
    if (video.worker.joinable()) video.worker.join();
    if (!video.failed) finish_sound(video);
    if (!video.failed) encode(video, video.picture_codec, video.picture_stream, nullptr);
    if (!video.failed) {
        const int done = av_write_trailer(video.format);
        if (done < 0) fail(video, "completing the file failed: " + av_message(done));
    }
    if (video.format->pb && !video.failed) {
        // Buffered bytes are written here, so a full disk may show up only now.
        const int closed = avio_closep(&video.format->pb);
        if (closed < 0) fail(video, "closing the file failed: " + av_message(closed));
    }
    release(video);
    error = video.error;
    return !video.failed;
}
