// The loading plan on small synthetic files: which block ends up holding
// what, the buffers' reuse, the palettes, and every way start-up stops.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <map>

#include "asset_fixture.h"
#include "assets/model.h"
#include "assets/pcx.h"
#include "common/memory.h"
#include "imfplay/loading_plan.h"
#include "platform/vga.h"
#include "platform/xms.h"
#include "state/show_state.h"

using namespace asset_fixture;

namespace {

// Builds a scratch directory of synthetic pictures and two models, runs the start-up steps on it
// and compares the resulting pool blocks, palettes and buffers with the source data. The fixture
// makes the directory current and installs a simulated extended memory; run_plan() then calls the
// four steps in their fixed order. The steps work on global state, so the fixture releases it
// after each test. The tests of failing start-up run the plan inside EXPECT_EXIT, in a child
// process, and check its exit code and error text while the parent's globals stay untouched.
struct picture_spec {
    const char* name;
    uint16_t width, height;
};
void PrintTo(const picture_spec& c, std::ostream* os) { *os << c.name; }

// A picture's position here seeds its pixels and palette. The sizes matter too: a 320 x 200
// picture fills 64000 bytes, while the smaller ones leave a tail in which an earlier picture can
// be recognised.
const picture_spec all_pictures[] = {
    {"lo1.pcx", 320, 200},     {"lo2.pcx", 320, 200},    {"lo3.pcx", 320, 200},    {"lo4.pcx", 320, 200},
    {"logoref.pcx", 320, 200}, {"credits.pcx", 320, 34}, {"citybg.pcx", 272, 160}, {"cityfa.pcx", 213, 142},
    {"cityne.pcx", 272, 150},  {"cityfg.pcx", 272, 104}, {"sea.pcx", 320, 200},    {"skymask.pcx", 320, 200},
    {"skym.pcx", 320, 200},    {"sk1.pcx", 300, 200},    {"sk2.pcx", 300, 200},    {"sk3.pcx", 300, 200},
};

struct picture_data {
    bytes pixels;
    bytes palette;  // 8-bit, as in the file
    bytes file;
};

class loading_plan : public testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_dir("plan");
        int k = 0;
        for (const picture_spec& p : all_pictures) {
            picture_data d;
            d.pixels.resize(size_t{p.width} * p.height);
            // Each value repeats five times, which gives the encoder runs to pack. The offset 37 *
            // k differs modulo 251 for all sixteen pictures, so the same position never holds the
            // same byte in two of them: pixel 10 is 2 in lo1 (k = 0) and 39 in lo2 (k = 1).
            for (size_t i = 0; i < d.pixels.size(); ++i) d.pixels[i] = static_cast<uint8_t>((i / 5 + 37 * k) % 251);
            d.palette.resize(768);
            // The cast wraps modulo 256. For sk3 (k = 15) the first byte is 615 - 512 = 103, which
            // six_bit() turns into 25.
            for (int j = 0; j < 768; ++j) d.palette[j] = static_cast<uint8_t>(j * 3 + 41 * k);
            d.file = make_pcx(encode_rle(d.pixels), d.palette, static_cast<uint8_t>(k));
            write_file(dir_ / p.name, d.file);
            pictures_[p.name] = d;
            ++k;
        }
        // One four-cornered face here and one triangle in arkku.obj give the two models different
        // triangle counts, 2 and 1, so a test can tell which was loaded first.
        write_file(dir_ / "tornimp.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 4\n");
        write_file(dir_ / "arkku.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        cd_ = std::make_unique<chdir_guard>(dir_);
        // The counter is global and would otherwise carry over from an earlier test in the same
        // process.
        pcx_load_count = 0;
        xms_simulate(15360);
        ASSERT_EQ(XMS_Install(), 1);
    }
    // The release calls must also work with nothing allocated: after a death test the parent never
    // ran the plan, and the shutdown test has already released everything itself. The pool goes
    // back before the driver is removed, and the directory guard is dropped before the directory
    // is deleted.
    void TearDown() override {
        release_pool();
        XMS_Destall();
        release_core_buffers();
        cd_.reset();
        fs::remove_all(dir_);
    }

    // The order shows in the output: pool and model failures must come before the first console
    // line, which the anchored patterns in the failure tests rely on.
    static void run_plan() {
        allocate_pool();
        load_models();
        allocate_core_buffers();
        load_pictures();
    }
    // Death-test body: the driver's console lines go to the error stream,
    // where the death test reads them.
    static void run_plan_console_to_stderr() {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        run_plan();
    }

    // A failed copy is recorded as a test failure but does not stop the test. Palette blocks need
    // an explicit length of 768.
    bytes block(pool_block b, size_t length = frame_bytes) const {
        bytes out(length);
        EXPECT_EQ(xms_get(out.data(), xms_pool[b], static_cast<uint32_t>(length)), 1);
        return out;
    }
    // Dropping two bits maps 0..255 to 0..63, the range of the VGA colour registers.
    bytes six_bit(const char* name) const {
        bytes p = pictures_.at(name).palette;
        for (uint8_t& v : p) v >>= 2;
        return p;
    }
    const bytes& pixels(const char* name) const { return pictures_.at(name).pixels; }
    // The range is half open: the byte at `to` is not included.
    static bytes slice(const bytes& b, size_t from, size_t to) {
        return bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
    }

    fs::path dir_;
    std::unique_ptr<chdir_guard> cd_;
    std::map<std::string, picture_data> pictures_;
};

TEST_F(loading_plan, prints_its_two_lines_and_no_progress_dot) {
    testing::internal::CaptureStdout();
    run_plan();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "allocating coremem\nloading pcx...\n");
    EXPECT_EQ(pcx_load_count, 16);
}

TEST_F(loading_plan, the_sky_palette_block_holds_sk3_palette_in_6_bits) {
    run_plan();
    EXPECT_EQ(block(pool_sk3_palette, 768), six_bit("sk3.pcx"));
    EXPECT_EQ(block(pool_skym_palette, 768), six_bit("skym.pcx"));
    EXPECT_EQ(block(pool_logoref_palette, 768), six_bit("logoref.pcx"));
}

TEST_F(loading_plan, smaller_pictures_leave_earlier_ones_behind_them) {
    run_plan();
    const bytes citybg = block(pool_citybg);
    // Rows are packed at the picture's own width of 272, not at the screen's 320, so the whole
    // picture is the first 272 x 160 = 43520 bytes.
    EXPECT_EQ(slice(citybg, 0, 272), slice(pixels("citybg.pcx"), 0, 272)) << "top row";
    EXPECT_EQ(slice(citybg, 0, 43520), pixels("citybg.pcx"));
    // Buffer C starts out with what buffer A last held: logoref's pixels.
    EXPECT_EQ(slice(citybg, 43520, 64000), slice(pixels("logoref.pcx"), 43520, 64000));

    const bytes cityfa = block(pool_cityfa);  // 213 x 142 = 30246 bytes
    EXPECT_EQ(slice(cityfa, 0, 30246), pixels("cityfa.pcx"));
    // The buffer is not cleared between pictures: cityfa covers 30246 bytes, citybg shows from
    // there to its own end at 43520, and the older logoref pixels follow.
    EXPECT_EQ(slice(cityfa, 30246, 43520), slice(pixels("citybg.pcx"), 30246, 43520));
    EXPECT_EQ(slice(cityfa, 43520, 64000), slice(citybg, 43520, 64000));

    const bytes cityfg = block(pool_cityfg);  // 272 x 104 = 28288 bytes
    EXPECT_EQ(slice(cityfg, 0, 28288), pixels("cityfg.pcx"));
    // cityne has 272 x 150 = 40800 bytes, so it reaches past the end of cityfg and shows behind
    // it.
    EXPECT_EQ(slice(cityfg, 28288, 30246), slice(pixels("cityne.pcx"), 28288, 30246));

    const bytes sk1 = block(pool_sk1);  // 60000 bytes behind which skym remains
    EXPECT_EQ(slice(sk1, 0, 60000), pixels("sk1.pcx"));
    EXPECT_EQ(slice(sk1, 60000, 64000), slice(pixels("skym.pcx"), 60000, 64000));
}

TEST_F(loading_plan, full_pictures_fill_their_blocks) {
    run_plan();
    EXPECT_EQ(block(pool_lo1), pixels("lo1.pcx"));
    EXPECT_EQ(block(pool_lo4), pixels("lo4.pcx"));
    EXPECT_EQ(block(pool_sea), pixels("sea.pcx"));
    EXPECT_EQ(block(pool_skymask), pixels("skymask.pcx"));
    EXPECT_EQ(block(pool_skym), pixels("skym.pcx"));
    // Only the picture's own 320 x 34 = 10880 bytes are compared; the rest of the block is not
    // part of it.
    EXPECT_EQ(block(pool_credits, 10880), pixels("credits.pcx"));
}

TEST_F(loading_plan, palettes_end_where_the_scenes_expect_them) {
    run_plan();
    EXPECT_EQ(bytes(palette_a, palette_a + 768), six_bit("citybg.pcx")) << "credits' palette replaced";
    EXPECT_EQ(bytes(palette_b, palette_b + 768), six_bit("cityfa.pcx"));
    EXPECT_EQ(bytes(palette_c, palette_c + 768), six_bit("cityfg.pcx"));
    EXPECT_EQ(bytes(work_palette, work_palette + 768), six_bit("sk3.pcx"));
    // The logo palette went to the colour table at once.
    EXPECT_EQ(bytes(vga.dac, vga.dac + 768), six_bit("logoref.pcx"));
}

TEST_F(loading_plan, fb_ends_with_the_last_file_and_the_first_model_is_current) {
    run_plan();
    const bytes& last = pictures_.at("sk3.pcx").file;
    // The raw file, not the decoded picture, is expected here, starting at the first byte of fb.
    EXPECT_EQ(bytes(fb, fb + last.size()), last);
    EXPECT_EQ(loaded_model_count, 2);
    EXPECT_EQ(current_model, &loaded_models[0]);
    EXPECT_EQ(loaded_models[0].triangle_count, 2);
    EXPECT_EQ(loaded_models[1].triangle_count, 1);
}

TEST_F(loading_plan, shutdown_returns_every_block_and_buffer) {
    const uint16_t free_before = xms_query_free();
    const size_t live_before = ge_live_bytes();
    run_plan();
    // The pool takes fifteen blocks of 64 KB and three palettes of 1 KB, 963 KB in all.
    EXPECT_EQ(xms_query_free(), free_before - (15 * 64 + 3));
    release_pool();
    release_core_buffers();
    EXPECT_EQ(xms_query_free(), free_before);
    EXPECT_EQ(ge_live_bytes(), live_before);
    EXPECT_EQ(loaded_model_count, 0);
}

// ---- how start-up stops ----

class loading_plan_missing_picture : public loading_plan, public testing::WithParamInterface<picture_spec> {};

TEST_P(loading_plan_missing_picture, ends_start_up_with_code_1_naming_the_file) {
    // The file goes after SetUp has written the full set, so exactly one is missing and the
    // message has to name that one.
    fs::remove(dir_ / GetParam().name);
    EXPECT_EXIT(run_plan(), testing::ExitedWithCode(1),
                std::string("load_pcx: cannot open ") + GetParam().name + ": No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(files, loading_plan_missing_picture, testing::ValuesIn(all_pictures),
                         [](const testing::TestParamInfo<picture_spec>& info) {
                             std::string n = info.param.name;
                             // Test names may not contain a dot, so lo1.pcx becomes lo1.
                             return n.substr(0, n.find('.'));
                         });

TEST_F(loading_plan, a_damaged_picture_ends_start_up_with_code_1) {
    bytes cut = pictures_.at("cityne.pcx").file;
    // A PCX file ends with its 768-byte palette, so losing 100 bytes cuts into the palette and
    // leaves the pixels whole.
    cut.resize(cut.size() - 100);
    write_file(dir_ / "cityne.pcx", cut);
    EXPECT_EXIT(run_plan(), testing::ExitedWithCode(1), "load_pcx: cityne.pcx ends before its pixels and palette\n");
    // cityne has to be whole again, or the second run would stop there before it reaches sea.pcx.
    write_file(dir_ / "cityne.pcx", pictures_.at("cityne.pcx").file);
    // The zeros are no valid picture either, yet the message speaks of the length, so the size is
    // checked before the content.
    write_file(dir_ / "sea.pcx", bytes(64002, 0));
    EXPECT_EXIT(run_plan(), testing::ExitedWithCode(1), "load_pcx: sea.pcx is 64002 bytes, longer than 64000\n");
}

// No console line (the designed silent end); the reason on the error stream.
TEST_F(loading_plan, a_missing_model_ends_with_255_and_only_the_reason) {
    fs::remove(dir_ / "arkku.obj");
    EXPECT_EXIT(run_plan_console_to_stderr(), testing::ExitedWithCode(255),
                "^load_text_file: cannot open arkku.obj: No such file or directory\n$");
}

TEST_F(loading_plan, a_model_the_parser_rejects_ends_with_255_and_the_message) {
    // An empty file opens without error, so this reaches the parser instead of the missing-file
    // path of the test above.
    write_file(dir_ / "tornimp.obj", "");
    EXPECT_EXIT(run_plan_console_to_stderr(), testing::ExitedWithCode(255), "^failed to load & conv 3d model\n$");
}

struct allocation_case {
    const char* what;
    uint32_t allocation;  // counted from the start of allocate_core_buffers
    // The end of the expected output. The last two cases include the line before it, which shows
    // that those buffers are allocated only once picture loading has begun.
    const char* message;
};
void PrintTo(const allocation_case& c, std::ostream* os) { *os << c.what; }

class loading_plan_allocation : public loading_plan, public testing::WithParamInterface<allocation_case> {};

TEST_P(loading_plan_allocation, failure_ends_start_up_with_code_1) {
    const allocation_case& c = GetParam();
    auto body = [&] {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        allocate_pool();
        load_models();
        // Armed after the models are loaded so that their allocations do not count. Number 7 is
        // then the first one after the six in allocate_core_buffers, the credits buffer.
        alloc_fail_at(c.allocation);
        allocate_core_buffers();
        load_pictures();
        // Reached only if no allocation failed; the body then returns without exiting and
        // EXPECT_EXIT reports it.
        alloc_fail_at(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(1), std::string("\n") + c.message + "\n$");
}

INSTANTIATE_TEST_SUITE_P(
    buffers, loading_plan_allocation,
    testing::Values(allocation_case{"palette_a", 1, "failed to allocate palette_a"},
                    allocation_case{"palette_b", 2, "failed to allocate palette_b"},
                    allocation_case{"palette_c", 3, "failed to allocate palette_c"},
                    allocation_case{"work_palette", 4, "failed to allocate work_palette"},
                    allocation_case{"buffer_a", 5, "failed to allocate "},
                    allocation_case{"fb", 6, "failed to allocate fb"},
                    allocation_case{"buffer_b", 7, "loading pcx...\nfailed to allocate credits buffer"},
                    allocation_case{"buffer_c", 8, "loading pcx...\nfailed to allocate city buffer"}),
    [](const testing::TestParamInfo<allocation_case>& info) { return std::string(info.param.what); });

struct pool_case {
    const char* what;
    uint32_t free_kb;
    uint16_t handles;
    const char* block;
};
void PrintTo(const pool_case& c, std::ostream* os) { *os << c.what; }

class loading_plan_pool : public loading_plan, public testing::WithParamInterface<pool_case> {};

TEST_P(loading_plan_pool, a_block_not_granted_ends_start_up_with_code_1) {
    // Replaces the roomy memory from SetUp with the case's own limits, which needs a fresh
    // install.
    xms_simulate(GetParam().free_kb, GetParam().handles);
    ASSERT_EQ(XMS_Install(), 1);
    EXPECT_EXIT(run_plan_console_to_stderr(), testing::ExitedWithCode(1),
                std::string("^failed to allocate xms block for ") + GetParam().block + "\n$");
}

// The leading 1 is not available to the pool: with 1 + 63 KB even the first 64 KB block is
// refused. 15 * 64 + 2 leaves room for two of the three palettes, so the third fails. The last
// case has ample memory and runs out of handles instead.
INSTANTIATE_TEST_SUITE_P(pool, loading_plan_pool,
                         testing::Values(pool_case{"first_block", 1 + 63, 32, "lo1.pcx"},
                                         pool_case{"memory_for_credits", 1 + 4 * 64 + 10, 32, "credits.pcx"},
                                         pool_case{"memory_for_the_last_palette", 1 + 15 * 64 + 2, 32,
                                                   "sk3.pcx palette"},
                                         pool_case{"handles", 15360, 10, "cityfg.pcx"}),
                         [](const testing::TestParamInfo<pool_case>& info) { return std::string(info.param.what); });

}  // namespace
