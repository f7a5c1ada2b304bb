// The picture decoder: packets, runs across rows, the palette's place, the
// failures it reports, and Pillow's files decoded to the indices Pillow reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "asset_fixture.h"
#include "assets/pcx.h"
#include "common/memory.h"

using namespace asset_fixture;

namespace {

// Small PCX files are built in a scratch directory and decoded with load_pcx, and the tests
// compare the pixels and palette it stores with known bytes. The fixture holds the file buffer
// that each load reads through, while the tests supply the pixel and palette arrays, often with
// guard bytes behind them to catch stray stores. Tables of cases cover the packet kinds and the
// failures. The last test uses Pillow as a second opinion on larger pictures and is skipped where
// Pillow is not installed.
class pcx_files : public testing::Test {
protected:
    void SetUp() override { dir_ = scratch_dir("pcx"); }
    void TearDown() override { fs::remove_all(dir_); }
    // Returns the full path as a string, because load_pcx wants a C string and its failure
    // messages are searched for the same path.
    std::string put(const std::string& name, const bytes& content) {
        write_file(dir_ / name, content);
        return (dir_ / name).string();
    }

    fs::path dir_;
    // Sized for the longest file that load_pcx accepts, since the whole file is read into it
    // before decoding.
    uint8_t file_buffer_[pcx_max_file_bytes] = {};
};

// Encoded holds only the packets; make_pcx puts the rest of the file around them. Expected must
// have exactly width x height bytes, because the guard zone starts right behind it.
struct decode_case {
    const char* what;
    uint16_t width, height;
    bytes encoded;
    bytes expected;
};
void PrintTo(const decode_case& c, std::ostream* os) { *os << c.what; }

class pcx_decoding : public pcx_files, public testing::WithParamInterface<decode_case> {};

TEST_P(pcx_decoding, stores_the_packets_and_nothing_past_the_picture) {
    const decode_case& c = GetParam();
    const std::string path = put("p.pcx", make_pcx(c.encoded, ramp_palette_8bit(), 0xEE));
    // A guard zone behind the picture catches any store past width x height.
    bytes pixels(c.expected.size() + 16, 0xAA);
    uint8_t palette[768];
    // The picture size comes from the caller, so the pixel array must have room for the width and
    // height passed here, whatever the file contains.
    ASSERT_EQ(load_pcx(path.c_str(), file_buffer_, pixels.data(), c.width, c.height, palette), pcx_ok);
    EXPECT_EQ(bytes(pixels.begin(), pixels.begin() + c.expected.size()), c.expected);
    EXPECT_EQ(bytes(pixels.begin() + c.expected.size(), pixels.end()), bytes(16, 0xAA));
    // The palette comes right after the marker that follows the last packet.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(palette[i], ramp_palette_8bit()[i] >> 2) << i;
}

// A byte from 0xC0 up is a run whose length is in its low six bits, so 0xC3 9 stores three nines.
// A pixel of that range must itself be written as a run of one, as in 0xC1 0xC8. A run of zero
// still uses up its value byte, and a run of 5 with three pixels left is cut to 3. Runs may cross
// rows, because the pixels are filled as one sequence.
INSTANTIATE_TEST_SUITE_P(
    packets, pcx_decoding,
    testing::Values(decode_case{"literals", 2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
                    decode_case{"value_above_191_as_run_of_one", 2, 1, {0xC1, 0xC8, 0xC1, 0xFF}, {0xC8, 0xFF}},
                    decode_case{"run_ending_on_the_last_pixel", 2, 2, {7, 0xC3, 9}, {7, 9, 9, 9}},
                    decode_case{"run_crossing_a_row", 3, 2, {1, 2, 0xC3, 5, 6}, {1, 2, 5, 5, 5, 6}},
                    decode_case{"zero_length_run_stores_nothing", 2, 1, {0xC0, 0x55, 3, 4}, {3, 4}},
                    decode_case{"run_past_the_last_pixel_is_cut", 2, 2, {1, 0xC5, 8}, {1, 8, 8, 8}},
                    decode_case{"header_dimensions_ignored", 1, 3, {0xC3, 2}, {2, 2, 2}}),
    [](const testing::TestParamInfo<decode_case>& info) { return std::string(info.param.what); });

TEST_F(pcx_files, palette_is_taken_after_the_pixel_data_not_from_the_file_end) {
    bytes file = make_pcx({0xC4, 1}, ramp_palette_8bit());
    file.insert(file.end(), 768, 0xFF);  // a second "palette" at the very end
    const std::string path = put("tail.pcx", file);
    uint8_t pixels[4], palette[768];
    ASSERT_EQ(load_pcx(path.c_str(), file_buffer_, pixels, 2, 2, palette), pcx_ok);
    // This entry tells the two palettes apart: the ramp gives 1 >> 2 = 0, while the 0xFF bytes at
    // the end would give 63. The next entry is 63 in both cases.
    EXPECT_EQ(palette[3], 1 >> 2);
    EXPECT_EQ(palette[4], 254 >> 2);
}

TEST_F(pcx_files, palette_components_lose_their_two_low_bits) {
    // The values lie at the edges of the shift by two: 255 and 252 both become 63, 3 becomes 0 and
    // 4 becomes 1.
    bytes pal(768, 0);
    pal[0] = 255;
    pal[1] = 3;
    pal[2] = 4;
    pal[3] = 252;
    const std::string path = put("pal.pcx", make_pcx({0}, pal));
    uint8_t pixel, palette[768];
    ASSERT_EQ(load_pcx(path.c_str(), file_buffer_, &pixel, 1, 1, palette), pcx_ok);
    EXPECT_EQ(palette[0], 63);
    EXPECT_EQ(palette[1], 0);
    EXPECT_EQ(palette[2], 1);
    EXPECT_EQ(palette[3], 63);
}

TEST_F(pcx_files, the_file_passes_through_fb) {
    const bytes file = make_pcx({5}, ramp_palette_8bit(), 0x42);
    const std::string path = put("fb.pcx", file);
    uint8_t pixel, palette[768];
    ASSERT_EQ(load_pcx(path.c_str(), file_buffer_, &pixel, 1, 1, palette), pcx_ok);
    // After a load the buffer holds the file's bytes unchanged from its start, so whatever the
    // caller kept there before is lost.
    EXPECT_EQ(0, std::memcmp(file_buffer_, file.data(), file.size()));
}

// An empty file stands for one that does not exist, so this table cannot describe an existing file
// of zero bytes.
struct failure_case {
    const char* what;
    bytes file;  // empty: no file at all
    int16_t result;
    const char* message;
};
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.what; }

class pcx_failures : public pcx_files, public testing::WithParamInterface<failure_case> {};

TEST_P(pcx_failures, are_reported_naming_the_file) {
    const failure_case& c = GetParam();
    const std::string path = c.file.empty() ? (dir_ / "missing.pcx").string() : put("bad.pcx", c.file);
    // A load that fails midway may already have stored some pixels, so only the 16 bytes behind
    // the 2 x 2 picture are checked afterwards.
    bytes pixels(4 + 16, 0xAA);
    uint8_t palette[768 + 16];
    std::memset(palette, 0xAA, sizeof palette);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_pcx(path.c_str(), file_buffer_, pixels.data(), 2, 2, palette), c.result);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Exactly one line feed means the failure is reported once, on a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(bytes(pixels.begin() + 4, pixels.end()), bytes(16, 0xAA));
    EXPECT_EQ(palette[768], 0xAA);
}

// Takes its argument by value, so the shortened copy can be made directly from a temporary in the
// table below.
bytes cut(bytes b, size_t n) {
    b.resize(n);
    return b;
}

// The header is 128 bytes, which explains the cuts. At 130 the run byte 0xC3 is the last one and
// lacks its value, and at 131 there are three pixels where four are needed. The last case has the
// header, a packet of 2, the marker and 767 palette bytes, one short of 768. The case of 64001
// bytes is one over the limit.
INSTANTIATE_TEST_SUITE_P(
    files, pcx_failures,
    testing::Values(
        failure_case{"missing", {}, pcx_cannot_open, "cannot open"},
        failure_case{"longer_than_fb", bytes(64001, 0), pcx_too_long, "longer than 64000"},
        failure_case{"header_only", bytes(128, 0), pcx_truncated, "ends before"},
        failure_case{"run_without_its_value", cut(make_pcx({1, 0xC3}, bytes(768, 0)), 130), pcx_truncated,
                     "ends before"},
        failure_case{"pixels_short", cut(make_pcx({1, 2, 3}, bytes(768, 0)), 131), pcx_truncated, "ends before"},
        failure_case{"palette_short_by_one_byte", cut(make_pcx({0xC4, 1}, bytes(768, 0)), 128 + 2 + 1 + 767),
                     pcx_truncated, "ends before"}),
    [](const testing::TestParamInfo<failure_case>& info) { return std::string(info.param.what); });

TEST_F(pcx_files, a_file_of_exactly_64000_bytes_is_read) {
    bytes file = make_pcx({0xC4, 3}, ramp_palette_8bit());
    // The filler comes after the palette and brings the file up to the limit exactly. It must be
    // neither refused nor mistaken for picture data.
    file.resize(64000, 0x77);
    const std::string path = put("full.pcx", file);
    uint8_t pixels[4], palette[768];
    EXPECT_EQ(load_pcx(path.c_str(), file_buffer_, pixels, 2, 2, palette), pcx_ok);
    EXPECT_EQ(pixels[3], 3);
}

TEST_F(pcx_files, every_twentieth_file_prints_one_progress_dot) {
    const std::string path = put("dot.pcx", make_pcx({1}, bytes(768, 0)));
    uint8_t pixel, palette[768];
    // The counter is shared by all loads in the process, so it has to start at 0 for the dots to
    // fall on files 20 and 40.
    pcx_load_count = 0;
    std::string dots;
    for (int i = 1; i <= 40; ++i) {
        testing::internal::CaptureStdout();
        ASSERT_EQ(load_pcx(path.c_str(), file_buffer_, &pixel, 1, 1, palette), pcx_ok);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, i % 20 == 0 ? "." : "") << "file " << i;
    }
    // Resetting the counter keeps these 40 loads from moving the dots of later tests.
    pcx_load_count = 0;
}

// ---- an independent encoder: Pillow ----

const char* const pillow_python = "/usr/bin/python3";

// Importing the package in a child interpreter is the whole test, and its output is discarded so
// that a missing package leaves no noise in the test log.
bool pillow_available() { return run_command(std::string(pillow_python) + " -c 'import PIL' >/dev/null 2>&1") == 0; }

TEST_F(pcx_files, pictures_written_by_pillow_decode_to_what_pillow_reads_back) {
    if (!pillow_available()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    const fs::path script = dir_ / "make.py";
    // The random generator is seeded from the size, 16009 for 16 x 9, so each picture is the same
    // in every run. Runs of 70 exceed the 63 that six bits can hold, so the encoder has to split
    // them. The script also saves the indices and the palette as Pillow reads them back, which are
    // the reference for the loader.
    write_file(script,
               "import random, sys\n"
               "from PIL import Image\n"
               "w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]\n"
               "rng = random.Random(w * 1000 + h)\n"
               "im = Image.new('P', (w, h))\n"
               "pal = [rng.randrange(256) for _ in range(768)]\n"
               "im.putpalette(pal)\n"
               // Long runs, values above 191 and noise, so every packet kind occurs.
               "px = []\n"
               "while len(px) < w * h:\n"
               "    v = rng.randrange(256)\n"
               "    px += [v] * rng.choice([1, 1, 2, 5, 70])\n"
               "im.putdata(px[:w * h])\n"
               "im.save(out + '.pcx')\n"
               "back = Image.open(out + '.pcx')\n"
               "back.load()\n"
               "open(out + '.idx', 'wb').write(back.tobytes())\n"
               "open(out + '.pal', 'wb').write(bytes(back.getpalette()[:768]))\n");
    // Each width is even on purpose of the format: PCX rows are stored with an even number of
    // bytes, and this decoder fills the pixels as one sequence without row padding. The 320 x 200
    // picture has 64000 pixels, as many as the file limit has bytes, so it relies on its long runs
    // to fit with header and palette.
    const struct { uint16_t w, h; } sizes[] = {{2, 1}, {16, 9}, {272, 160}, {320, 200}, {300, 200}, {320, 34}};
    for (const auto& s : sizes) {
        const std::string base = (dir_ / ("pic" + std::to_string(s.w) + "x" + std::to_string(s.h))).string();
        ASSERT_EQ(run_command(std::string(pillow_python) + " '" + script.string() + "' " + std::to_string(s.w) + " " +
                              std::to_string(s.h) + " '" + base + "'"),
                  0);
        const bytes indices = read_file(base + ".idx");
        const bytes pillow_palette = read_file(base + ".pal");
        // The sizes are checked first, because the pixel array is allocated from the number of
        // indices and the palette loop reads 768 bytes.
        ASSERT_EQ(indices.size(), size_t{s.w} * s.h);
        ASSERT_EQ(pillow_palette.size(), 768u);

        bytes pixels(indices.size());
        uint8_t palette[768];
        ASSERT_EQ(load_pcx((base + ".pcx").c_str(), file_buffer_, pixels.data(), s.w, s.h, palette), pcx_ok);
        EXPECT_EQ(pixels, indices) << s.w << "x" << s.h;
        // Pillow keeps eight bits per component, so its values are shifted the same way as the
        // loader shifts them before the two are compared.
        for (int i = 0; i < 768; ++i) ASSERT_EQ(palette[i], pillow_palette[i] >> 2) << i;
    }
}

}  // namespace
