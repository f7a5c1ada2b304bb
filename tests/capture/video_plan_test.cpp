// The video writer's sizes for a picture: what it holds must follow the
// picture, not the machine's cores, and the small pictures the shows are
// usually captured at keep the queue and the encoders' own choices.

#include <gtest/gtest.h>

#include <string>

#include "capture/video_file.h"

namespace {

struct plan_case {
    const char* name;
    video_codec_family family;
    int height;  // 0: FFV1's native 640 x 400
};

void PrintTo(const plan_case& c, std::ostream* os) { *os << c.name; }

// The threads an encoder runs: 0 leaves the choice to it, and libx264 then
// takes one and a half a core.
unsigned threads_run(const video_plan& plan, unsigned cores) {
    return plan.encoder_threads == 0 ? cores * 3 / 2 : static_cast<unsigned>(plan.encoder_threads);
}

class video_sizes : public testing::TestWithParam<plan_case> {};

// A machine with many cores must not hold more than one with sixteen: the
// encoders' frames in flight grow with their threads.
TEST_P(video_sizes, hold_no_more_on_a_machine_with_more_cores) {
    const plan_case& c = GetParam();
    const video_size size = video_output_size(c.family, video_settings{c.height, 0});
    const video_plan sixteen = video_plan_for(c.family, size, 16);
    for (const unsigned cores : {32u, 128u, 1024u}) {
        SCOPED_TRACE(cores);
        const video_plan many = video_plan_for(c.family, size, cores);
        EXPECT_EQ(threads_run(many, cores), threads_run(sixteen, 16));
        EXPECT_EQ(many.queued_pictures, sixteen.queued_pictures);
        EXPECT_EQ(many.frame_lean, sixteen.frame_lean);
        EXPECT_EQ(many.lookahead, sixteen.lookahead);
    }
    EXPECT_GE(sixteen.queued_pictures, 2u);
    EXPECT_LE(sixteen.queued_pictures, 8u);
}

const plan_case plan_cases[] = {
    {"ffv1_native", video_lossless, 0},    {"ffv1_4320_lines", video_lossless, 4320},
    {"h264_1080_lines", video_h264, 1080}, {"h264_2160_lines", video_h264, 2160},
    {"h264_4320_lines", video_h264, 4320}, {"vp9_1080_lines", video_vp9, 1080},
    {"vp9_4320_lines", video_vp9, 4320},
};

INSTANTIATE_TEST_SUITE_P(plans, video_sizes, testing::ValuesIn(plan_cases),
                         [](const testing::TestParamInfo<plan_case>& i) { return std::string(i.param.name); });

// The sizes the shows are mostly captured at code as they always did: eight
// pictures queued, libx264's own thread count on a small machine, libvpx's
// own look-ahead.
TEST(video_plan, small_pictures_keep_the_encoders_own_choices) {
    const video_plan native = video_plan_for(video_lossless, video_output_size(video_lossless, {}), 2);
    EXPECT_EQ(native.queued_pictures, 8u);
    const video_plan h264 = video_plan_for(video_h264, video_output_size(video_h264, {}), 2);
    EXPECT_EQ(h264.queued_pictures, 8u);
    EXPECT_EQ(h264.encoder_threads, 0);
    EXPECT_FALSE(h264.frame_lean);
    const video_plan vp9 = video_plan_for(video_vp9, video_output_size(video_vp9, {}), 2);
    EXPECT_EQ(vp9.lookahead, -1);
}

// The largest pictures: libx264 codes lean and queues only two, libvpx
// looks ahead less than its default.
TEST(video_plan, the_largest_pictures_are_held_fewer) {
    const video_size big = video_output_size(video_h264, video_settings{4320, 0});
    const video_plan h264 = video_plan_for(video_h264, big, 16);
    EXPECT_TRUE(h264.frame_lean);
    EXPECT_EQ(h264.queued_pictures, 2u);
    const video_plan vp9 = video_plan_for(video_vp9, big, 16);
    EXPECT_GE(vp9.lookahead, 0);
    EXPECT_LT(vp9.lookahead, 25);
}

}  // namespace
