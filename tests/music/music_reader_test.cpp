/*
 * Checks the reader that turns IMF and DRO music files into a stream of register writes and
 * delays. Each test writes bytes to a temporary file, opens it with music_open, which works out
 * the format from the first bytes, and then pulls events with music_read_event until it returns
 * -1. The selected register bank, the DRO 2.0 code map and the delay codes outlive a file, so
 * tests that decode call music_reader_reset first.
 */
#include "music/music_reader.h"

#include <gtest/gtest.h>

#include <ostream>

#include "music_fixture.h"

namespace {

struct decoded {
    // The return value of music_read_event: 1 is a register write, 2 a delay, 0 a bank switch with
    // nothing to play, and -1 the end of the data.
    int16_t result;
    uint16_t reg;
    uint8_t value;
    uint16_t delay;
    bool operator==(const decoded&) const = default;
};

// The value is widened to unsigned because a uint8_t would print as a character. The stream goes
// back to decimal before the delay, which also leaves it so for the caller.
std::ostream& operator<<(std::ostream& os, const decoded& d) {
    return os << "{" << d.result << ", 0x" << std::hex << d.reg << ", 0x" << unsigned{d.value} << std::dec << ", "
              << d.delay << "}";
}

struct reader_case {
    const char* name;
    bytes file;
    int16_t format;
    std::vector<decoded> events;  // everything before the end of the data
};

void PrintTo(const reader_case& c, std::ostream* os) { *os << c.name; }

// DRO 2.0 code map used below: code i writes register map[i].
const bytes codemap = {0x01, 0x20, 0x40, 0x60, 0x80, 0xB0};

// An IMF record is register, value and a low-byte-first delay, so 34 12 is 0x1234. DRO 1.0 delays
// are stored less one in 16 bits: 09 gives 10 and FF FF wraps to 0. In DRO 2.0 the short code
// gives n + 1 and the long one (n + 1) x 256, so 00 gives 256 and FF wraps to 0. The top bit of a
// code picks the second bank: 0x85 is map entry 5, 0xB0, written as 0x1B0. Data that stops inside
// an event yields no event for it.
const reader_case reader_cases[] = {
    {"imf0_starts_with_register_0",
     {0x00, 0x00, 0x00, 0x00, 0x20, 0x01, 0x05, 0x00, 0xB0, 0x31, 0x34, 0x12},
     music_imf0,
     {{1, 0x00, 0x00, 0}, {1, 0x20, 0x01, 5}, {1, 0xB0, 0x31, 0x1234}}},
    {"imf1_skips_length_word_and_reads_past_it",
     {0x04, 0x00, 0x20, 0x01, 0x00, 0x00, 0x40, 0x3F, 0x01, 0x00, 0xA0, 0x44, 0xFF, 0xFF},
     music_imf1,
     {{1, 0x20, 0x01, 0}, {1, 0x40, 0x3F, 1}, {1, 0xA0, 0x44, 0xFFFF}}},
    {"imf1_length_word_zero_is_type0",
     {0x00, 0x00, 0x10, 0x00, 0x20, 0x01, 0x00, 0x00},
     music_imf0,
     {{1, 0x00, 0x00, 0x10}, {1, 0x20, 0x01, 0}}},
    {"db_but_not_dro_is_imf1_from_offset_2",
     cat({text_bytes("DBRAWOPX"), {0x20, 0x01}}),
     music_imf1,
     {{1, 'R', 'A', 'W' | 'O' << 8}, {1, 'P', 'X', 0x0120}}},
    {"db_too_short_for_signature_is_imf1", text_bytes("DBRAWOP"), music_imf1, {{1, 'R', 'A', 'W' | 'O' << 8}}},
    {"imf_partial_last_record_is_end", {0x00, 0x00, 0x00, 0x00, 0x20, 0x01, 0x05}, music_imf0, {{1, 0x00, 0x00, 0}}},

    {"dro1_one_byte_hardware_delays",
     cat({dro1_header(1), {0x00, 0x09, 0x00, 0xFF, 0x01, 0x10, 0x00, 0x01, 0xFE, 0xFF, 0x01, 0xFF, 0xFF, 0x20, 0xD0}}),
     music_dro1,
     {{2, 0, 0, 10}, {2, 0, 0, 256}, {2, 0, 0, 0x11}, {2, 0, 0, 0xFFFF}, {2, 0, 0, 0}, {1, 0x20, 0xD0, 0}}},
    {"dro1_four_byte_hardware",
     cat({dro1_header(4), {0x20, 0xD0, 0x00, 0x02}}),
     music_dro1,
     {{1, 0x20, 0xD0, 0}, {2, 0, 0, 3}}},
    {"dro1_one_byte_hardware_then_three_zeros_reads_from_24",
     cat({dro1_header(1), {0x00, 0x00, 0x00, 0x20, 0xD0}}),
     music_dro1,
     {{1, 0x20, 0xD0, 0}}},
    {"dro1_banks_stay_selected",
     cat({dro1_header(1), {0x03, 0x20, 0x01, 0x40, 0x3F, 0x02, 0x20, 0x02}}),
     music_dro1,
     {{0, 0, 0, 0}, {1, 0x120, 0x01, 0}, {1, 0x140, 0x3F, 0}, {0, 0, 0, 0}, {1, 0x20, 0x02, 0}}},
    {"dro1_escape_writes_low_registers",
     cat({dro1_header(1), {0x04, 0x01, 0x20, 0x04, 0x04, 0x60, 0x03, 0x04, 0x02, 0x11, 0x02, 0x20, 0xD0}}),
     music_dro1,
     {{1, 0x01, 0x20, 0}, {1, 0x04, 0x60, 0}, {0, 0, 0, 0}, {1, 0x102, 0x11, 0}, {0, 0, 0, 0}, {1, 0x20, 0xD0, 0}}},
    {"dro1_end_inside_short_delay", cat({dro1_header(1), {0x20, 0xD0, 0x00}}), music_dro1, {{1, 0x20, 0xD0, 0}}},
    {"dro1_end_inside_long_delay", cat({dro1_header(1), {0x20, 0xD0, 0x01, 0x10}}), music_dro1, {{1, 0x20, 0xD0, 0}}},
    {"dro1_end_inside_escape", cat({dro1_header(1), {0x20, 0xD0, 0x04, 0x01}}), music_dro1, {{1, 0x20, 0xD0, 0}}},
    {"dro1_end_inside_write", cat({dro1_header(1), {0x20, 0xD0, 0x40}}), music_dro1, {{1, 0x20, 0xD0, 0}}},

    {"dro2_codes_delays_and_second_bank",
     cat({dro2_header(0x10, 0x11, codemap),
          {0x00, 0x20, 0x10, 0x09, 0x11, 0x00, 0x11, 0xFF, 0x85, 0x31, 0x02, 0x7F, 0x10, 0xFF}}),
     music_dro2,
     {{1, 0x01, 0x20, 0},
      {2, 0, 0, 10},
      {2, 0, 0, 256},
      {2, 0, 0, 0},
      {1, 0x1B0, 0x31, 0},
      {1, 0x40, 0x7F, 0},
      {2, 0, 0, 256}}},
    {"dro2_short_code_wins_when_equal",
     cat({dro2_header(0x10, 0x10, codemap), {0x10, 0x09}}),
     music_dro2,
     {{2, 0, 0, 10}}},
    {"dro2_empty_code_map", cat({dro2_header(0x10, 0x11, {}), {0x10, 0x00}}), music_dro2, {{2, 0, 0, 1}}},
    {"dro2_end_inside_pair",
     cat({dro2_header(0x10, 0x11, codemap), {0x01, 0x20, 0x05}}),
     music_dro2,
     {{1, 0x20, 0x20, 0}}},
};

class music_reader_decoding : public testing::TestWithParam<reader_case> {
protected:
    // Without this, a case that ends with the second bank selected would shift the registers of
    // the next one.
    void SetUp() override { music_reader_reset(); }
    // Runs even when an assertion ends the test early, so the stream is closed either way.
    void TearDown() override { music_close(file_); }
    music_file file_;
};

TEST_P(music_reader_decoding, decodes_every_event_then_stays_at_the_end) {
    const reader_case& c = GetParam();
    temp_music_file tmp(c.file);
    ASSERT_EQ(music_open(file_, tmp.c_str()), 1);
    EXPECT_EQ(file_.music_format, c.format);

    std::vector<decoded> got;
    music_event ev;
    // The bound stops the test if the end is never reported, and the four spare rounds let surplus
    // events land in got, where the comparison shows them.
    for (size_t i = 0; i < c.events.size() + 4; ++i) {
        const int16_t r = music_read_event(file_, ev);
        if (r == -1) break;
        got.push_back({r, ev.reg, ev.value, ev.delay});
    }
    EXPECT_EQ(got, c.events);
    // Nothing is read again from the start.
    EXPECT_EQ(music_read_event(file_, ev), -1);
    EXPECT_EQ(music_read_event(file_, ev), -1);
}

INSTANTIATE_TEST_SUITE_P(formats, music_reader_decoding, testing::ValuesIn(reader_cases),
                         [](const testing::TestParamInfo<reader_case>& info) { return std::string(info.param.name); });

TEST(music_reader, imf_end_leaves_the_last_event_in_place) {
    music_reader_reset();
    // Two whole records and a stray byte 0x99. The second record has the delay 2A 00, which is 42,
    // and the stray byte is too short to be a record, so the third read reports the end.
    temp_music_file tmp({0x00, 0x00, 0x07, 0x00, 0xB0, 0x31, 0x2A, 0x00, 0x99});
    music_file f;
    ASSERT_EQ(music_open(f, tmp.c_str()), 1);
    music_event ev;
    ASSERT_EQ(music_read_event(f, ev), 1);
    ASSERT_EQ(music_read_event(f, ev), 1);
    EXPECT_EQ(music_read_event(f, ev), -1);
    // In IMF the end leaves ev as the last record set it, unlike DRO, where the end clears it.
    EXPECT_EQ(ev.reg, 0xB0);
    EXPECT_EQ(ev.value, 0x31);
    EXPECT_EQ(ev.delay, 42);
    music_close(f);
}

TEST(music_reader, dro_end_clears_the_event) {
    music_reader_reset();
    temp_music_file tmp(cat({dro1_header(1), {0x20, 0xD0, 0x00, 0x05}}));
    music_file f;
    ASSERT_EQ(music_open(f, tmp.c_str()), 1);
    music_event ev;
    ASSERT_EQ(music_read_event(f, ev), 1);
    ASSERT_EQ(music_read_event(f, ev), 2);
    // The delay event before this already had register and value 0, so other numbers are put in to
    // show that the end itself does the clearing.
    ev = music_event{0x55, 0x66, 77};
    EXPECT_EQ(music_read_event(f, ev), -1);
    EXPECT_EQ(ev.reg, 0);
    EXPECT_EQ(ev.value, 0);
    EXPECT_EQ(ev.delay, 0);
    music_close(f);
}

TEST(music_reader, bank_persists_across_files_until_reset) {
    music_reader_reset();
    // Its first opcode, 0x03, selects the second bank, and the file is closed with that bank still
    // selected.
    temp_music_file first(cat({dro1_header(1), {0x03, 0x00, 0x00}}));
    temp_music_file second(cat({dro1_header(1), {0x20, 0xD0, 0x00}}));
    music_file f;
    music_event ev;
    ASSERT_EQ(music_open(f, first.c_str()), 1);
    ASSERT_EQ(music_read_event(f, ev), 0);
    music_close(f);

    ASSERT_EQ(music_open(f, second.c_str()), 1);
    ASSERT_EQ(music_read_event(f, ev), 1);
    // The file says 0x20; the extra 0x100 is the bank chosen in the file before. Opening a file
    // therefore does not go back to the first bank.
    EXPECT_EQ(ev.reg, 0x120);
    music_close(f);

    // The same file now decodes to 0x20, so the reset alone accounts for the difference.
    music_reader_reset();
    ASSERT_EQ(music_open(f, second.c_str()), 1);
    ASSERT_EQ(music_read_event(f, ev), 1);
    EXPECT_EQ(ev.reg, 0x20);
    music_close(f);
}

TEST(music_reader, reset_clears_the_code_map_and_delay_codes) {
    music_reader_reset();
    // Opening this file is enough to load the map and the delay codes, so no event needs to be
    // read from it.
    temp_music_file with_map(cat({dro2_header(0x10, 0x11, codemap)}));
    temp_music_file without_map(cat({dro2_header(0x00, 0x00, {}), {0x05, 0x31}}));
    music_file f;
    ASSERT_EQ(music_open(f, with_map.c_str()), 1);
    music_close(f);
    music_reader_reset();
    ASSERT_EQ(music_open(f, without_map.c_str()), 1);
    music_event ev;
    // Code 5 is neither delay code (both 0) and its map entry is 0 again.
    ASSERT_EQ(music_read_event(f, ev), 1);
    // Had the earlier map survived, code 5 would give 0xB0 here.
    EXPECT_EQ(ev.reg, 0x00);
    EXPECT_EQ(ev.value, 0x31);
    music_close(f);
}

// Takes the bytes by value, so the caller's copy keeps its full length. The argument must not be
// empty, since pop_back on an empty vector is undefined.
bytes without_last(bytes b) {
    b.pop_back();
    return b;
}

struct open_failure_case {
    const char* name;
    bytes file;
    const char* message;  // what the reader prints on standard output
};

void PrintTo(const open_failure_case& c, std::ostream* os) { *os << c.name; }

// An empty message means the open must fail without printing, as it does for files that stop short
// in a header or code map. Eight signature bytes alone already count as DRO, so the missing
// version is reported as unsupported. The version cases carry 20 more bytes, so that the version
// and not a short header is the cause.
const open_failure_case open_failure_cases[] = {
    {"empty", {}, ""},
    {"one_byte", {0x00}, ""},
    {"dro_signature_only", text_bytes("DBRAWOPL"), "unsupported DRO version!\n"},
    {"dro_ends_inside_version", cat({text_bytes("DBRAWOPL"), {0x00, 0x00, 0x01}}), "unsupported DRO version!\n"},
    {"dro_version_3", cat({text_bytes("DBRAWOPL"), {0x03, 0x00, 0x00, 0x00}, bytes(20, 0)}),
     "unsupported DRO version!\n"},
    {"dro_version_1_0_written_the_other_way", cat({text_bytes("DBRAWOPL"), {0x01, 0x00, 0x00, 0x00}, bytes(20, 0)}),
     "unsupported DRO version!\n"},
    {"dro1_header_short", without_last(dro1_header(4)), ""},
    {"dro2_header_short", without_last(dro2_header(0x10, 0x11, {})), ""},
    {"dro2_format_set", dro2_header(0x10, 0x11, codemap, 1, 0), "unsupported DRO 2.0 flags!\n"},
    {"dro2_compression_set", dro2_header(0x10, 0x11, codemap, 0, 1), "unsupported DRO 2.0 flags!\n"},
    {"dro2_code_map_short", without_last(dro2_header(0x10, 0x11, codemap)), ""},
};

class music_open_failure : public testing::TestWithParam<open_failure_case> {};

TEST_P(music_open_failure, returns_0_with_the_designed_message) {
    const open_failure_case& c = GetParam();
    music_reader_reset();
    temp_music_file tmp(c.file);
    music_file f;
    testing::internal::CaptureStdout();
    const int16_t r = music_open(f, tmp.c_str());
    // Pushes out text still held in the stdout buffer before the captured output is read.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(r, 0);
    // Closing after a failed open must be accepted, whichever step of the open gave up.
    music_close(f);
}

INSTANTIATE_TEST_SUITE_P(headers, music_open_failure, testing::ValuesIn(open_failure_cases),
                         [](const testing::TestParamInfo<open_failure_case>& info) {
                             return std::string(info.param.name);
                         });

// The stream must be null after the failure, so there is nothing to close here.
TEST(music_reader, missing_file_fails_without_a_stream) {
    music_file f;
    EXPECT_EQ(music_open(f, "/nonexistent/music.dat"), 0);
    EXPECT_EQ(f.stream, nullptr);
}

}  // namespace
