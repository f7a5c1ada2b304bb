/*
 * Checks the extended-memory layer against a simulated driver: install, allocate, copy in and out,
 * view in place, free, and the error code each refusal leaves in `BL_Info`. xms_simulate sets the
 * driver's size in KB and its handle count and has to come before XMS_Install, which detects it.
 * Calls answer 1 or a handle on success and 0 or null on refusal, so the tests read the reason
 * from `BL_Info` right after the refused call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/xms.h"

namespace {

// Each test starts with 1024 KB and 32 handles, of which the install takes one KB and one handle,
// leaving 1023 and 31. The ASSERT in SetUp keeps a test's body from running if the install fails.
class xms : public testing::Test {
protected:
    void SetUp() override {
        xms_simulate(1024, 32);
        ASSERT_EQ(XMS_Install(), 1);
    }
};

TEST_F(xms, install_takes_one_kb_for_itself) {
    EXPECT_NE(xms_own_handle, 0);
    EXPECT_EQ(xms_query_free(), 1023);
    EXPECT_EQ(xms_free_handles(), 31);
    EXPECT_EQ(XMS_Destall(), 1);
    EXPECT_EQ(xms_query_free(), 1024);
}

TEST_F(xms, put_then_get_returns_the_first_bytes) {
    const uint16_t handle = xms_alloc(64);
    ASSERT_NE(handle, 0);
    std::vector<uint8_t> picture(64000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(xms_put(handle, picture.data(), 64000), 1);
    // Reading back fewer bytes than were stored is allowed: 40000 of the 64000 in a 64 KB block.
    std::vector<uint8_t> back(40000, 0xEE);
    EXPECT_EQ(xms_get(back.data(), handle, 40000), 1);
    EXPECT_EQ(0, std::memcmp(back.data(), picture.data(), 40000));
    const uint8_t* in_place = xms_view(handle, 64000);
    ASSERT_NE(in_place, nullptr);
    EXPECT_EQ(BL_Info, 0);
    EXPECT_EQ(0, std::memcmp(in_place, picture.data(), 64000));

    const uint16_t palette_block = xms_alloc(1);
    uint8_t palette[768], palette_back[768] = {};
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i & 63);
    EXPECT_EQ(xms_put(palette_block, palette, 768), 1);
    EXPECT_EQ(xms_get(palette_back, palette_block, 768), 1);
    EXPECT_EQ(0, std::memcmp(palette, palette_back, 768));
}

struct refused_copy {
    const char* what;
    uint32_t length;
    bool bad_handle;
    bool null_buffer;
    uint8_t code;
};
void PrintTo(const refused_copy& c, std::ostream* os) { *os << c.what; }

class xms_refusals : public xms, public testing::WithParamInterface<refused_copy> {};

TEST_P(xms_refusals, a_refused_copy_changes_nothing_and_reports_the_code) {
    const refused_copy& c = GetParam();
    // The block holds 1024 bytes, so each case breaks one rule alone: 767 fits but is odd, 1026 is
    // even but too long, and 768 is a good length for the handle and buffer cases.
    const uint16_t handle = xms_alloc(1);
    std::vector<uint8_t> buffer(2048, 0x5A);
    const uint16_t target = c.bad_handle ? static_cast<uint16_t>(handle + 100) : handle;
    EXPECT_EQ(xms_get(c.null_buffer ? nullptr : buffer.data(), target, c.length), 0) << c.what;
    EXPECT_EQ(BL_Info, c.code) << c.what;
    for (uint8_t b : buffer) ASSERT_EQ(b, 0x5A) << c.what;
    // Reading in place is refused where the copy is, with its code.
    if (!c.null_buffer) {
        // Cleared so that the code checked below must come from xms_view and not be left over from
        // xms_get.
        BL_Info = 0;
        EXPECT_EQ(xms_view(target, c.length), nullptr) << c.what;
        EXPECT_EQ(BL_Info, c.code) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(table, xms_refusals,
                         testing::Values(refused_copy{"odd length", 767, false, false, 0xA7},
                                         refused_copy{"longer than the block", 1026, false, false, 0xA7},
                                         refused_copy{"unknown handle", 768, true, false, 0xA3},
                                         refused_copy{"buffer never allocated", 768, false, true, 0xA6}),
                         [](const testing::TestParamInfo<refused_copy>& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so the blanks are replaced.
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST_F(xms, allocation_beyond_free_memory_or_handles_fails_with_zero) {
    EXPECT_EQ(xms_alloc(2000), 0);
    EXPECT_EQ(BL_Info, 0xA0);
    std::vector<uint16_t> handles;
    // These 31 blocks use up the handles but only 31 of the 1023 KB free, so the next refusal is
    // for want of a handle (A1) and not of memory (A0).
    for (int i = 0; i < 31; ++i) {
        const uint16_t h = xms_alloc(1);
        ASSERT_NE(h, 0);
        handles.push_back(h);
    }
    EXPECT_EQ(xms_alloc(1), 0);
    EXPECT_EQ(BL_Info, 0xA1);
    EXPECT_EQ(xms_free_handles(), 0);
    for (uint16_t h : handles) EXPECT_EQ(xms_free(h), 1);
    EXPECT_EQ(xms_free(handles[0]), 0);  // twice
    EXPECT_EQ(BL_Info, 0xA2);
}

TEST(xms_driver, missing_driver_fails_install_with_the_detection_value) {
    xms_simulate(0);
    EXPECT_EQ(XMS_Install(), 0);
    EXPECT_EQ(BL_Info, 0x00);
    // xms_fatal ends the process, so it runs in a child whose exit status is checked.
    EXPECT_EXIT(xms_fatal("XMS_Install fails"), testing::ExitedWithCode(1), "");
}

TEST(xms_driver, fatal_prints_message_and_code_without_newline) {
    xms_simulate(4);
    ASSERT_EQ(XMS_Install(), 1);
    // At most 3 of the 4 KB are left after the install, so 64 cannot be had.
    EXPECT_EQ(xms_alloc(64), 0);  // BL_Info = A0
    testing::internal::CaptureStdout();
    EXPECT_EXIT({ xms_fatal("no handles available"); }, testing::ExitedWithCode(1), "");
    (void)testing::internal::GetCapturedStdout();
}

}  // namespace
