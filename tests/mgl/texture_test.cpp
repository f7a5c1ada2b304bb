/*
 * Checks how textures come into being and are bound: pixmaps read from PPM files, generated
 * checkers, and the shifts and masks that binding derives from a size. A file goes through
 * pixmap_load, which registers its colours in the global ramps, then ramp_build, then
 * pixmap_load_pixels, which turns colours into ramp indices; that order matters because the
 * indices depend on the finished ramps. The ramps, the allocation failure switch and mgl_context
 * are global, so the tests reset the ones they rely on. Failure cases also compare the live byte
 * count to show that nothing was left allocated.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "case_name.h"
#include "common/memory.h"
#include "mgl/mgl.h"
#include "mgl/pixmap.h"
#include "mgl/ramp.h"

namespace {

// Binary mode and an explicit length keep the data exact: pixel bytes may be 0, which would end a
// C string, or 10, which text mode may expand. The path is returned because the expected error
// messages contain it.
std::string write_file(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Pixel data of w x h pixels where pixel i has colour (i % colours, 7, 9).
std::string pixels(int w, int h, int colours) {
    std::string out;
    // For pixels(4, 2, 3) the first components run 0, 1, 2, 0, 1, 2, 0, 1, which gives three
    // distinct colours in 24 bytes.
    for (int i = 0; i < w * h; ++i) {
        out += static_cast<char>(i % colours);
        out += static_cast<char>(7);
        out += static_cast<char>(9);
    }
    return out;
}

class pixmap_test : public testing::Test {
protected:
    // Ramp numbers follow the order in which colours are first seen, so colours left by an earlier
    // test would shift each index expected here.
    void SetUp() override { ramp_reset(); }
    // Disarms the allocation failure even when an assertion ends a test early; otherwise the next
    // test could inherit it.
    void TearDown() override { alloc_fail_at(0); }
};

TEST_F(pixmap_test, a_file_is_read_in_two_passes_around_the_ramp_build) {
    const std::string path = write_file("two_pass.ppm", "P6\n# made by hand\n4 2\n255\n" + pixels(4, 2, 3));
    pixmap* pm = pixmap_load(path.c_str());
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->width, 4);
    EXPECT_EQ(pm->height, 2);
    // No texels can exist yet: a texel is a place in the ramps, and the places are not known until
    // every colour has been collected and ramp_build has run.
    EXPECT_EQ(pm->texels, nullptr);
    EXPECT_EQ(ramps.base_count, 3);  // distinct colours, in order of first appearance
    EXPECT_EQ(ramp_find_color(2, 7, 9), 2);
    ASSERT_EQ(ramp_build(), 255);  // 3 colours x 85 levels
    uint8_t* texels = pixmap_load_pixels(pm);
    ASSERT_NE(texels, nullptr);
    // The second pass was the last use of the file, so the pixmap no longer holds it.
    EXPECT_EQ(pm->file, nullptr);
    // Each texel is the colour's number times the 85 levels of a ramp, so colour 2 becomes 2 x 85
    // = 170.
    const uint8_t want[8] = {0, 85, 170, 0, 85, 170, 0, 85};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(texels[i], want[i]) << i;
    EXPECT_EQ(pixmap_load_pixels(pm), texels);  // realised once
    pixmap_free(pm);
}

TEST_F(pixmap_test, a_four_line_header_with_a_comment_loads_64_by_32) {
    const std::string path = write_file("comment.ppm", "P6\n# comment\n64 32\n255\n" + pixels(64, 32, 1));
    pixmap* pm = pixmap_load(path.c_str());
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->width, 64);
    EXPECT_EQ(pm->height, 32);
    pixmap_free(pm);
}

struct bad_file_case {
    // Serves three ends: it names the test, labels failures and, hashed, names the file.
    const char* what;
    std::string bytes;
    const char* message;  // printed with the path
};
void PrintTo(const bad_file_case& c, std::ostream* os) { *os << c.what; }

class bad_pixmap_test : public pixmap_test, public testing::WithParamInterface<bad_file_case> {};

TEST_P(bad_pixmap_test, is_refused_with_one_line_naming_the_file) {
    const auto& c = GetParam();
    // The description has spaces and punctuation, so its hash goes into the file name. Hashing it
    // as a std::string uses the text and not the pointer.
    const std::string path =
        write_file(std::string("bad_") + std::to_string(std::hash<std::string>{}(c.what)) + ".ppm", c.bytes);
    // Taken before the load, so that an equal count afterwards shows the refused pixmap was
    // released.
    const size_t live = ge_live_bytes();
    testing::internal::CaptureStderr();
    pixmap* pm = pixmap_load(path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pm, nullptr) << c.what;
    EXPECT_EQ(err, std::string(c.message) + path + "\n") << c.what;
    EXPECT_EQ(ge_live_bytes(), live) << c.what;
}

// Two sizes sit at the 16-bit edge: 256 x 256 is 65536 texels, one more than 65535, and a width of
// 65537 cut to 16 bits would be 1 and would match the single pixel supplied. The last case has a
// good header but 11 of its 12 pixel bytes, hence the different message.
INSTANTIATE_TEST_SUITE_P(
    cases, bad_pixmap_test,
    testing::Values(bad_file_case{"ascii magic", "P3\n2 2\n255\n" + pixels(2, 2, 1), "invalid pixmap: "},
                    bad_file_case{"16-bit maximum", "P6\n2 2\n65535\n" + pixels(2, 2, 1), "invalid pixmap: "},
                    bad_file_case{"one-line header", "P6 2 2 255\n" + pixels(2, 2, 1), "invalid pixmap: "},
                    bad_file_case{"size without height", "P6\n2\n255\n" + pixels(2, 2, 1), "invalid pixmap: "},
                    bad_file_case{"header ends early", "P6\n2 2\n", "invalid pixmap: "},
                    bad_file_case{"256 x 256 texels do not fit 16 bits", "P6\n256 256\n255\n", "invalid pixmap: "},
                    bad_file_case{"a wrapping 16-bit width", "P6\n65537 1\n255\n" + pixels(1, 1, 1),
                                  "invalid pixmap: "},
                    bad_file_case{"negative size", "P6\n-2 2\n255\n", "invalid pixmap: "},
                    bad_file_case{"one byte short", "P6\n2 2\n255\n" + pixels(2, 2, 1).substr(1),
                                  "unexpected EOF while reading: "}),
    [](const testing::TestParamInfo<bad_file_case>& info) { return words_name(info.param.what); });

TEST_F(pixmap_test, a_missing_file_is_reported) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(pixmap_load("/nonexistent/tex.ppm"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to open texture: /nonexistent/tex.ppm\n");
}

// Refusal is the expected result: the pieces are not joined again, so a size further along the
// line is not found.
TEST_F(pixmap_test, a_long_header_line_is_taken_in_pieces) {
    // 70 spaces before the size: the first 63-character piece has no number.
    const std::string path =
        write_file("long_line.ppm", "P6\n" + std::string(70, ' ') + "2 2\n255\n" + pixels(2, 2, 1));
    testing::internal::CaptureStderr();
    EXPECT_EQ(pixmap_load(path.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid pixmap: " + path + "\n");
}

TEST_F(pixmap_test, colours_beyond_256_get_no_ramp_and_become_255) {
    std::string data;
    // The second component is i >> 8, so pixel 256 is (0, 1, 0) and not a repeat of pixel 0. All
    // 300 colours are distinct, 44 more than the ramps take.
    for (int i = 0; i < 300; ++i) {
        data += static_cast<char>(i & 0xFF);
        data += static_cast<char>(i >> 8);
        data += static_cast<char>(0);
    }
    const std::string path = write_file("many.ppm", "P6\n300 1\n255\n" + data);
    pixmap* pm = pixmap_load(path.c_str());
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(ramps.base_count, 256);
    ramp_build();
    uint8_t* texels = pixmap_load_pixels(pm);
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[200], 200);
    // 255 is both the index of the last registered colour and the stand-by for colours without a
    // ramp, so this texel and the two below read alike.
    EXPECT_EQ(texels[255], 255);
    EXPECT_EQ(texels[256], 255);
    EXPECT_EQ(texels[299], 255);
    pixmap_free(pm);
}

TEST_F(pixmap_test, texel_allocation_failure_keeps_the_file_open) {
    const std::string path = write_file("alloc.ppm", "P6\n2 2\n255\n" + pixels(2, 2, 2));
    pixmap* pm = pixmap_load(path.c_str());
    ASSERT_NE(pm, nullptr);
    ramp_build();
    // Armed only now, so that the load and the ramp build above run undisturbed and the failure
    // hits the texels.
    alloc_fail_at(1);
    EXPECT_EQ(pixmap_load_pixels(pm), nullptr);
    // The open file is what makes the second attempt below possible.
    EXPECT_NE(pm->file, nullptr);
    alloc_fail_at(0);
    EXPECT_NE(pixmap_load_pixels(pm), nullptr);
    pixmap_free(pm);
}

struct checker_case {
    // A shift gives the side of a square as a power of two: shift 0 is one texel, shift 2 is four.
    int16_t w, h, xshift, yshift;
    const char* rows;  // 'a' = c0, 'b' = c1, one row per line
};
void PrintTo(const checker_case& c, std::ostream* os) {
    *os << c.w << " x " << c.h << ", shifts " << c.xshift << ' ' << c.yshift;
}

class checker_test : public pixmap_test, public testing::WithParamInterface<checker_case> {};

TEST_P(checker_test, squares_alternate_from_c0_at_the_top_left) {
    const auto& c = GetParam();
    // Letters serve as the two texel values so that the texels can be compared as text.
    pixmap* pm = pixmap_checker(c.w, c.h, c.xshift, c.yshift, 'a', 'b');
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->file, nullptr);
    std::string got;
    for (int y = 0; y < c.h; ++y) {
        got.append(reinterpret_cast<const char*>(pm->texels) + y * c.w, c.w);
        got += '\n';
    }
    EXPECT_EQ(got, c.rows);
    pixmap_free(pm);
}

// A texel is 'b' when (x >> xshift) + (y >> yshift) is odd. With both shifts 1, texel (2, 0) gives
// 1 + 0 and is 'b', while (2, 2) gives 1 + 1 and is 'a'.
INSTANTIATE_TEST_SUITE_P(cases, checker_test,
                         testing::Values(checker_case{4, 4, 2, 2, "aaaa\naaaa\naaaa\naaaa\n"},
                                         checker_case{4, 4, 1, 1, "aabb\naabb\nbbaa\nbbaa\n"},
                                         checker_case{6, 2, 0, 1, "ababab\nababab\n"},
                                         checker_case{3, 3, 0, 0, "aba\nbab\naba\n"}),
                         [](const testing::TestParamInfo<checker_case>& info) {
                             const checker_case& c = info.param;
                             return std::to_string(c.w) + "x" + std::to_string(c.h) + "_shifts_" +
                                    std::to_string(c.xshift) + "_" + std::to_string(c.yshift);
                         });

TEST_F(pixmap_test, a_checker_that_does_not_fit_16_bits_or_memory_is_null) {
    const size_t live = ge_live_bytes();
    EXPECT_EQ(pixmap_checker(256, 256, 2, 2, 1, 2), nullptr);
    EXPECT_EQ(pixmap_checker(-4, 4, 2, 2, 1, 2), nullptr);
    // Fails the first allocation, then the second. In the second round the first block already
    // exists and must be given back, which the live byte count below confirms.
    for (uint32_t n : {1u, 2u}) {
        alloc_fail_at(n);
        EXPECT_EQ(pixmap_checker(4, 4, 2, 2, 1, 2), nullptr) << "allocation " << n;
    }
    alloc_fail_at(0);
    EXPECT_EQ(ge_live_bytes(), live);
    pixmap* largest = pixmap_checker(255, 257, 2, 2, 1, 2);  // 65535 texels
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->texels[65534], 2);  // (254, 256): squares 63 and 64 differ
    pixmap_free(largest);
    pixmap_free(nullptr);
}

struct bind_case {
    int16_t w, h;
    // When false, the shift and mask fields are only fillers and are not compared.
    bool bound;
    int16_t wshift, wmask, hshift, hmask;
};
void PrintTo(const bind_case& c, std::ostream* os) { *os << c.w << " x " << c.h; }

class bind_test : public testing::TestWithParam<bind_case> {};

TEST_P(bind_test, the_shift_is_the_floor_of_log2_of_the_size) {
    const auto& c = GetParam();
    static const uint8_t texels[4] = {};
    // Starts from a fresh context, so that a refused size is not mistaken for bound because of the
    // texture from the case before.
    mgl_context = mgl_state{};
    mgl_bind_texture(c.w, c.h, texels);
    EXPECT_EQ(mgl_context.tex_pixels != nullptr, c.bound);
    // The size is recorded even when the texture is refused, so tex_pixels is the field that tells
    // whether one is bound.
    EXPECT_EQ(mgl_context.tex_width, c.w);
    EXPECT_EQ(mgl_context.tex_height, c.h);
    if (!c.bound) return;
    EXPECT_EQ(mgl_context.tex_wshift, c.wshift);
    EXPECT_EQ(mgl_context.tex_wmask, c.wmask);
    EXPECT_EQ(mgl_context.tex_hshift, c.hshift);
    EXPECT_EQ(mgl_context.tex_hmask, c.hmask);
}

// For 37 the largest power of two that fits is 32, so the shift is 5 and the mask 31; for 12 it is
// 8, giving 3 and 7. Sizes from 1 to 4095 bind, while 0, -1 and 4096 are refused.
INSTANTIATE_TEST_SUITE_P(cases, bind_test,
                         testing::Values(bind_case{6, 4, true, 2, 3, 2, 3}, bind_case{1, 1, true, 0, 0, 0, 0},
                                         bind_case{128, 128, true, 7, 127, 7, 127},
                                         bind_case{37, 12, true, 5, 31, 3, 7}, bind_case{4095, 2, true, 11, 2047, 1, 1},
                                         bind_case{0, 4, false, 0, 0, 0, 0}, bind_case{4096, 4, false, 0, 0, 0, 0},
                                         bind_case{4, -1, false, 0, 0, 0, 0}, bind_case{4, 4096, false, 0, 0, 0, 0}),
                         [](const testing::TestParamInfo<bind_case>& info) {
                             const bind_case& c = info.param;
                             return spelled_name(std::to_string(c.w) + "x" + std::to_string(c.h)) +
                                    (c.bound ? "_bound" : "_refused");
                         });

}  // namespace
