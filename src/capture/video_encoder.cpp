// The video writer's encoding thread: the pictures and the sound the show
// hands over wait in one queue, in the order they came, and are coded here.

#include "capture/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "capture/picture.h"
#include "capture/video_encoding.h"

using video_encoding::encode;
using video_encoding::fail;
using video_encoding::has_failed;
using video_encoding::take_samples;

namespace {

bool fill_picture(video_file& video, const uint32_t* pixels, AVFrame* frame) {
    if (video.scaled) return video_scale(video.scaler, pixels, frame);
    const size_t row_bytes = picture_width * sizeof(uint32_t);
    for (int y = 0; y < picture_height; ++y)
        std::memcpy(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                    pixels + static_cast<size_t>(y) * picture_width, row_bytes);
    return true;
}

// Output frames up to the last one whose instant falls in slot `last`, all
// showing the held picture.
bool emit_through(video_file& video, int64_t last) {
    AVFrame* frame = video.held->picture;
    for (; video_slot_at(video.frames, video.settings.fps) <= last; ++video.frames) {
        frame->pts = video.frames;
        if (!encode(video, video.picture_codec, video.picture_stream, frame)) return false;
    }
    return true;
}

// Takes the job's picture; gives back the one that is no longer needed.
std::unique_ptr<video_job> take_picture(video_file& video, std::unique_ptr<video_job> job) {
    if (job->slot <= video.held_slot) return job;
    // The screen kept showing the last picture through slots nobody presented;
    // before the first picture there was nothing else to show.
    if (video.held && !emit_through(video, job->slot - 1)) return job;
    std::swap(video.held, job);
    video.held_slot = video.held->slot;
    emit_through(video, video.held_slot);
    return job;
}

}  // namespace

void video_encoding::encode_jobs(video_file* video) {
    for (;;) {
        std::unique_ptr<video_job> job;
        {
            std::unique_lock<std::mutex> hold(video->lock);
            video->job_ready.wait(hold, [video] { return video->closing || !video->queue.empty(); });
            if (video->queue.empty()) return;
            job = std::move(video->queue.front());
            video->queue.pop_front();
        }
        const bool picture = job->picture != nullptr;
        if (!has_failed(*video)) {
            try {
                if (picture) job = take_picture(*video, std::move(job));
                else take_samples(*video, job->samples.data(), job->samples.size());
            } catch (const std::bad_alloc&) {
                fail(*video, "out of memory");
            }
        }
        if (picture) {
            std::lock_guard<std::mutex> hold(video->lock);
            --video->queued_pictures;
            if (job) video->spare.push_back(std::move(job));
        }
        video->room.notify_all();
    }
}

bool video_add_picture(video_file& video, const uint32_t* pixels, int64_t slot) {
    std::unique_ptr<video_job> job;
    {
        std::unique_lock<std::mutex> hold(video.lock);
        if (!video.format || video.closing) return false;
        video.room.wait(hold, [&video] { return video.failed || video.queued_pictures < video.plan.queued_pictures; });
        if (video.failed) return false;
        if (!video.spare.empty()) {
            job = std::move(video.spare.back());
            video.spare.pop_back();
        }
        ++video.queued_pictures;
    }
    // The spare list has room for every picture (video_open), so giving one
    // back allocates nothing.
    auto give_back = [&video, &job] {
        std::lock_guard<std::mutex> hold(video.lock);
        --video.queued_pictures;
        if (job) video.spare.push_back(std::move(job));
    };
    if (!job) {
        job.reset(new (std::nothrow) video_job);
        if (!job) {
            give_back();
            return fail(video, "out of memory");
        }
        job->picture = av_frame_alloc();
        if (job->picture) {
            job->picture->format = video.picture_codec->pix_fmt;
            job->picture->width = video.picture_codec->width;
            job->picture->height = video.picture_codec->height;
        }
        if (!job->picture || av_frame_get_buffer(job->picture, 0) < 0) {
            give_back();
            return fail(video, "out of memory");
        }
    }
    // The encoder may still hold the buffer of an earlier use.
    if (av_frame_make_writable(job->picture) < 0) {
        give_back();
        return fail(video, "out of memory");
    }
    if (!fill_picture(video, pixels, job->picture)) {
        give_back();
        return fail(video, "scaling the picture failed");
    }
    job->slot = slot;
    try {
        std::lock_guard<std::mutex> hold(video.lock);
        video.queue.push_back(std::move(job));
    } catch (const std::bad_alloc&) {
        give_back();
        return fail(video, "out of memory");
    }
    video.job_ready.notify_one();
    return true;
}

bool video_add_samples(video_file& video, const int16_t* samples, size_t count) {
    try {
        auto job = std::make_unique<video_job>();
        job->samples.assign(samples, samples + count);
        std::lock_guard<std::mutex> hold(video.lock);
        if (!video.format || video.closing || video.failed) return false;
        if (!video.sound_codec) return true;
        video.queue.push_back(std::move(job));
    } catch (const std::bad_alloc&) {
        return fail(video, "out of memory");
    }
    video.job_ready.notify_one();
    return true;
}
