// What a real chip gets around the show: the reset brings any state to the
// emulator's starting one without a loud moment, the silence quiets every
// voice while keeping the rest of each register.
#include <gtest/gtest.h>

#include "music/opl_registers.h"

namespace {

constexpr uint8_t operators[18] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                                   0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};

// A chip in the middle of a chord: every register holds something.
opl_register_file playing() {
    opl_register_file regs{};
    for (int r = 0; r < 256; ++r) regs[r] = static_cast<uint8_t>(r * 7 + 0x65);
    for (int ch = 0; ch < 9; ++ch) regs[0xB0 + ch] |= 0x20;
    regs[0xBD] = 0x3F;
    return regs;
}

TEST(opl_silence_set, every_voice_quiet_and_keyed_off_and_nothing_else_changed) {
    const opl_register_file before = playing();
    opl_register_file after = before;
    opl_apply(after, opl_silence_writes(before));
    for (const uint8_t op : operators) {
        EXPECT_EQ(after[0x40 + op], before[0x40 + op] | 0x3F) << "level of operator " << int{op};
        EXPECT_EQ(after[0x80 + op], before[0x80 + op] | 0x0F) << "release of operator " << int{op};
    }
    for (int ch = 0; ch < 9; ++ch) EXPECT_EQ(after[0xB0 + ch], before[0xB0 + ch] & ~0x20) << "channel " << ch;
    EXPECT_EQ(after[0xBD], 0x20);
    for (int r = 0; r < 256; ++r) {
        const bool silenced =
            (r >= 0x40 && r <= 0x55) || (r >= 0x80 && r <= 0x95) || (r >= 0xB0 && r <= 0xB8) || r == 0xBD;
        if (!silenced) {
            EXPECT_EQ(after[r], before[r]) << "register " << r;
        }
    }
}

// The levels drop before any key goes off (a key released at full level
// would ring out on its own release), and before the zeros raise them.
TEST(opl_reset_set, ends_all_zero_and_quiets_before_it_zeroes) {
    const std::vector<opl_reg_write> reset = opl_reset_writes();
    opl_register_file regs = playing();
    opl_apply(regs, reset);
    EXPECT_EQ(regs, opl_register_file{});
    size_t first_key_off = reset.size(), last_quiet_level = 0, first_zero_level = reset.size();
    for (size_t i = 0; i < reset.size(); ++i) {
        const opl_reg_write& w = reset[i];
        if (w.reg >= 0x40 && w.reg <= 0x55 && w.value == 0x3F) last_quiet_level = i;
        if (w.reg >= 0x40 && w.reg <= 0x55 && w.value == 0 && first_zero_level == reset.size()) first_zero_level = i;
        if (w.reg >= 0xB0 && w.reg <= 0xB8 && first_key_off == reset.size()) first_key_off = i;
    }
    EXPECT_LT(last_quiet_level, first_key_off);
    EXPECT_LT(first_key_off, first_zero_level);
}

}  // namespace
