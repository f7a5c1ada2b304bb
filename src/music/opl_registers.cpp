#include "music/opl_registers.h"

namespace {

// The 18 operators' register offsets: three groups of six, 8 apart.
constexpr uint8_t operator_offsets[18] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                                          0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
constexpr uint8_t level_base = 0x40;    // key scale level (bits 6-7), total level (bits 0-5)
constexpr uint8_t release_base = 0x80;  // sustain level (bits 4-7), release rate (bits 0-3)
constexpr uint8_t key_on_base = 0xB0;   // key on (bit 5), block and F-number high bits
constexpr uint8_t rhythm_reg = 0xBD;    // rhythm instruments keyed on by bits 0-4
constexpr int channels = 9;

bool keys_a_note(int reg) { return (reg >= key_on_base && reg < key_on_base + channels) || reg == rhythm_reg; }

}  // namespace

std::vector<opl_reg_write> opl_silence_writes(const opl_register_file& regs) {
    std::vector<opl_reg_write> out;
    out.reserve(46);
    for (const uint8_t op : operator_offsets) {
        const uint8_t r = static_cast<uint8_t>(level_base + op);
        out.push_back({r, static_cast<uint8_t>(regs[r] | 0x3F)});
    }
    for (const uint8_t op : operator_offsets) {
        const uint8_t r = static_cast<uint8_t>(release_base + op);
        out.push_back({r, static_cast<uint8_t>(regs[r] | 0x0F)});
    }
    for (int ch = 0; ch < channels; ++ch) {
        const uint8_t r = static_cast<uint8_t>(key_on_base + ch);
        out.push_back({r, static_cast<uint8_t>(regs[r] & ~0x20)});
    }
    out.push_back({rhythm_reg, static_cast<uint8_t>(regs[rhythm_reg] & ~0x1F)});
    return out;
}

std::vector<opl_reg_write> opl_reset_writes() {
    // Nothing is known of the chip's state: the silence keeps no bits.
    opl_register_file unknown{};
    std::vector<opl_reg_write> out = opl_silence_writes(unknown);
    for (int r = 0; r <= 0xFF; ++r) out.push_back({static_cast<uint8_t>(r), 0});
    return out;
}

std::vector<opl_reg_write> opl_restore_writes(const opl_register_file& now, const opl_register_file& wanted) {
    std::vector<opl_reg_write> out;
    for (const bool keys : {false, true}) {
        for (int r = 0; r <= 0xFF; ++r) {
            if (keys_a_note(r) != keys || now[r] == wanted[r]) continue;
            out.push_back({static_cast<uint8_t>(r), wanted[r]});
        }
    }
    return out;
}

void opl_apply(opl_register_file& regs, const std::vector<opl_reg_write>& writes) {
    for (const opl_reg_write& w : writes) regs[w.reg] = w.value;
}
