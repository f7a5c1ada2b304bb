// Scene 1's frames laid pixel by pixel: the blocks, each logo layer in its
// order with its wobble, and the mask. Also run in node over the page's
// objects, whose one pass a row takes the frames without a shifted layer.
#include <string>

#include "common/convert.h"
#include "scene_fixture.h"
#include "scenes/scene_math.h"

namespace {

struct layers_case {
    int32_t t;
    const char* missing;  // a logo whose block is freed: its layer draws the spare frame as it is
};

void PrintTo(const layers_case& c, std::ostream* os) { *os << "t " << c.t << (c.missing ? ", missing " : "") << (c.missing ? c.missing : ""); }

class scene1_layers : public scene_stage, public testing::WithParamInterface<layers_case> {};

TEST_P(scene1_layers, match_the_frame_laid_pixel_by_pixel) {
    const auto [t, missing] = GetParam();
    uint32_t seed = 11u + static_cast<uint32_t>(t);
    const auto scattered = [&seed](int, int) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t v = static_cast<uint8_t>(seed >> 20);
        return (seed >> 28) < 7 || v == logo_transparent ? logo_transparent : v;
    };
    for (auto b : {pool_lo1, pool_lo2, pool_lo3, pool_lo4}) put_picture(b, 320, 200, scattered);
    scene = 1;
    scene1_entry();
    if (missing) xms_free(xms_pool[std::string(missing) == "lo3" ? pool_lo3 : pool_lo2]);
    for (int i = 0; i < frame_bytes; ++i) vga_buffer[i] = static_cast<uint8_t>(i * 7 + 3);

    std::vector<uint8_t> expected(vga_buffer, vga_buffer + frame_bytes);
    if (t < 400) {
        const int32_t scroll = t > 100 ? scn::wrap16(4 * (t - 100) - 250) : block_scroll_y;
        const int32_t scroll_x = t > 100 ? scroll : block_scroll_x;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 320; ++x)
                expected[static_cast<size_t>(320 * y + x)] =
                    static_cast<uint8_t>(((scroll_x + (x & ~3)) >> 5) + ((scroll + y) >> 5) + 1);
    }
    std::vector<uint8_t> picture(frame_bytes);
    const auto layer = [&](pool_block block, int32_t first, int32_t end, int32_t amplitude, int32_t phase) {
        if (xms_view(xms_pool[block], frame_bytes)) xms_get(picture.data(), xms_pool[block], frame_bytes);
        else std::copy(fb, fb + frame_bytes, picture.begin());
        for (int32_t row = first; row < end; ++row) {
            const int32_t shift = trunc_i32(scn::sin_at((row - 63 + phase) % 256) * (amplitude * 0.01));
            for (int32_t x = 0; x < 320; ++x) {
                const int32_t at = 320 * row + shift + x;
                const uint8_t p = picture[static_cast<size_t>(320 * row + x)];
                if (at >= 0 && at < frame_bytes && p != logo_transparent) expected[static_cast<size_t>(at)] = p;
            }
        }
    };
    layer(pool_lo3, 43, 136, 0, 0);
    if (t > 100) layer(pool_lo1, 63, std::min<int32_t>(2 * t - 137, 136), 0, 0);
    if (t > 90) layer(pool_lo2, 63, std::min<int32_t>(2 * t - 117, 136), std::max<int32_t>(270 - 2 * t, 0), t - 90);
    if (t > 80 && t < 160) layer(pool_lo4, 63, std::min<int32_t>(t - 17, 136), std::max<int32_t>(160 - t, 0), t - 80);
    if (t >= 160) layer(pool_lo4, 63, 136, 0, 0);
    scene_time = t;  // the mask's parity
    if (t > 300) sine_mask_merge(expected.data(), expected.data(), (t - 30) >> 1, (t - 300) >> 3, 32);

    frame_at(scene1_frame, 5, t);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), vga_buffer));
}

// Only the first logo (t 1, 80), layers wobbling (81 to 159), then every
// layer still (from 160) over the blocks, the mask from 301, and from 400
// over the frame as it is; a missing picture takes the layer-by-layer passes.
INSTANTIATE_TEST_SUITE_P(times, scene1_layers,
                         testing::Values(layers_case{1, nullptr}, layers_case{80, nullptr}, layers_case{81, nullptr},
                                         layers_case{95, nullptr}, layers_case{101, nullptr}, layers_case{159, nullptr},
                                         layers_case{160, nullptr}, layers_case{250, nullptr}, layers_case{301, nullptr},
                                         layers_case{350, nullptr}, layers_case{399, nullptr}, layers_case{400, nullptr},
                                         layers_case{599, nullptr}, layers_case{50, "lo3"}, layers_case{350, "lo2"}),
                         [](const testing::TestParamInfo<layers_case>& info) {
                             return "t" + std::to_string(info.param.t) + (info.param.missing ? std::string("_") + info.param.missing + "_missing" : "");
                         });

}  // namespace
