// The writer's sizes for a picture: the budgets below hold each part's peak
// near a few hundred megabytes whatever the machine's cores, and let small
// pictures keep the queue and the threads they always had.

#include <algorithm>
#include <cstdint>

#include "capture/video_file.h"

namespace {

// The pictures waiting for the encoder: enough to ride over a slow frame of
// the show or of the encoder (eight of the native 1 MB pictures), at least
// two so that scaling and encoding still overlap.
constexpr uint64_t queue_budget = 24u << 20;
constexpr size_t min_queued_pictures = 2;
constexpr size_t max_queued_pictures = 8;

// A fixed slice count keeps the FFV1 file the same on every machine, so its
// threads decide only speed; its memory does not grow with them.
constexpr unsigned max_ffv1_threads = 8;

// Each frame thread of libx264 holds about seven pictures' worth of frames
// and analysis more (measured at 1080 and 4320 lines); the threads get this
// much between them.
constexpr uint64_t x264_thread_budget = 160u << 20;
constexpr uint64_t x264_bytes_per_thread = 7;  // times the picture's bytes
// Past this picture size even one frame thread holds over 1.7 GB (4320
// lines); the lean form holds about 0.7 GB there.
constexpr uint64_t x264_lean_above = 16u << 20;
constexpr unsigned max_x264_slice_threads = 8;

// libvpx holds its look-ahead frames besides its own fixed set; they get
// this much, and a picture small enough keeps libvpx's default of 25.
constexpr uint64_t vp9_lookahead_budget = 256u << 20;
constexpr int vp9_default_lookahead = 25;
constexpr unsigned max_vp9_threads = 16;

}  // namespace

video_plan video_plan_for(video_codec_family family, video_size size, unsigned cores) {
    cores = std::max(cores, 1u);
    const uint64_t pixels = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
    // FFV1 codes the scan-out's 32-bit words; the others 4:2:0 YUV.
    const uint64_t picture_bytes = std::max<uint64_t>(family == video_lossless ? pixels * 4 : pixels * 3 / 2, 1);
    video_plan plan;
    plan.queued_pictures = static_cast<size_t>(
        std::clamp<uint64_t>(queue_budget / picture_bytes, min_queued_pictures, max_queued_pictures));
    switch (family) {
        case video_lossless: plan.encoder_threads = static_cast<int>(std::min(cores, max_ffv1_threads)); break;
        case video_h264: {
            if (picture_bytes > x264_lean_above) {
                plan.frame_lean = true;
                plan.encoder_threads = static_cast<int>(std::min(cores, max_x264_slice_threads));
                break;
            }
            const uint64_t fit = std::max<uint64_t>(x264_thread_budget / (x264_bytes_per_thread * picture_bytes), 1);
            // libx264's own choice is one and a half threads a core; it stays
            // whenever the budget allows it.
            const uint64_t own = cores * 3 / 2;
            plan.encoder_threads = fit >= own ? 0 : static_cast<int>(fit);
            break;
        }
        case video_vp9: {
            plan.encoder_threads = static_cast<int>(std::min(cores, max_vp9_threads));
            const uint64_t fit = vp9_lookahead_budget / picture_bytes;
            plan.lookahead = fit >= static_cast<uint64_t>(vp9_default_lookahead) ? -1 : static_cast<int>(fit);
            break;
        }
    }
    return plan;
}
