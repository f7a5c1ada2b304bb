// The serial boards' three-byte protocol: the bytes of a write, every
// register and value carried, and a receiver that finds its place again.
#include <gtest/gtest.h>

#include <vector>

#include "music/opl_wire.h"

namespace {

// Checks the three-byte form of a chip register write in both directions. The encoder is first
// compared with known bytes, then each register and value of bank 0 goes through encoder and
// decoder and must come back unchanged. The last tests feed the decoder damaged streams directly.
// The decoder holds a partial write between calls, so push takes one byte at a time and its output
// counts only when it returns true.
struct encoding {
    const char* name;
    uint8_t bank, reg, value;
    uint8_t bytes[3];
};
void PrintTo(const encoding& c, std::ostream* os) { *os << c.name; }

class wire_encoding : public testing::TestWithParam<encoding> {};

TEST_P(wire_encoding, bytes_are_the_boards_three) {
    const encoding& e = GetParam();
    uint8_t out[opl_wire_bytes];
    opl_wire_encode(e.bank, e.reg, e.value, out);
    EXPECT_EQ(out[0], e.bytes[0]);
    EXPECT_EQ(out[1], e.bytes[1]);
    EXPECT_EQ(out[2], e.bytes[2]);
}

// The first byte has its top bit set and carries the bank and the top two register bits; the
// second holds the other six register bits and the value's top bit, and the third the low seven
// value bits. Register 0xB0 with 0x31 gives 0x80 | 2, 0x30 << 1 and 0x31, so 82 60 31.
INSTANTIATE_TEST_SUITE_P(writes, wire_encoding,
                         testing::Values(encoding{"zero", 0, 0x00, 0x00, {0x80, 0x00, 0x00}},
                                         encoding{"all_ones", 0, 0xFF, 0xFF, {0x83, 0x7F, 0x7F}},
                                         encoding{"key_on_channel_0", 0, 0xB0, 0x31, {0x82, 0x60, 0x31}},
                                         encoding{"value_top_bit_into_second_byte", 0, 0x40, 0x80, {0x81, 0x01, 0x00}},
                                         encoding{"second_bank", 1, 0x05, 0x01, {0x84, 0x0A, 0x01}}),
                         [](const testing::TestParamInfo<encoding>& info) { return std::string(info.param.name); });

TEST(wire_decoder, every_register_and_value_comes_back) {
    // One decoder serves all 65536 writes, so state left over from one write would spoil the next.
    opl_wire_decoder decoder;
    for (int reg = 0; reg < 256; ++reg) {
        for (int value = 0; value < 256; ++value) {
            uint8_t bytes[opl_wire_bytes];
            opl_wire_encode(0, static_cast<uint8_t>(reg), static_cast<uint8_t>(value), bytes);
            opl_wire_write w;
            ASSERT_FALSE(decoder.push(bytes[0], w));
            ASSERT_FALSE(decoder.push(bytes[1], w));
            ASSERT_TRUE(decoder.push(bytes[2], w));
            ASSERT_EQ(w.reg, reg);
            ASSERT_EQ(w.value, value);
            ASSERT_EQ(w.bank, 0);
        }
    }
    EXPECT_EQ(decoder.skipped(), 0u);
}

struct resync {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> regs;  // of the writes decoded, in order
    uint64_t skipped;
};
void PrintTo(const resync& c, std::ostream* os) { *os << c.name; }

class wire_resync : public testing::TestWithParam<resync> {};

// A receiver that came in mid-write, or lost a byte, drops what it cannot
// place and reads the next whole write right.
TEST_P(wire_resync, the_next_whole_write_is_read_right) {
    const resync& c = GetParam();
    opl_wire_decoder decoder;
    std::vector<uint8_t> regs;
    for (const uint8_t b : c.stream) {
        opl_wire_write w;
        if (decoder.push(b, w)) regs.push_back(w.reg);
    }
    EXPECT_EQ(regs, c.regs);
    EXPECT_EQ(decoder.skipped(), c.skipped);
}

// Only a first byte has bit 7 set, which is how the decoder finds its place. In second_byte_lost,
// 0x31 passes for a second byte until 0x81 starts a new write, so 0x82 and 0x31 count as the two
// skipped.
INSTANTIATE_TEST_SUITE_P(streams, wire_resync,
                         testing::Values(resync{"joined_mid_write", {0x60, 0x31, 0x82, 0x60, 0x31}, {0xB0}, 2},
                                         resync{"second_byte_lost", {0x82, 0x31, 0x81, 0x00, 0x05}, {0x40}, 2},
                                         resync{"last_byte_lost", {0x82, 0x60, 0x81, 0x00, 0x05}, {0x40}, 2},
                                         resync{"clean", {0x82, 0x60, 0x31, 0x81, 0x00, 0x05}, {0xB0, 0x40}, 0}),
                         [](const testing::TestParamInfo<resync>& info) { return std::string(info.param.name); });

}  // namespace
