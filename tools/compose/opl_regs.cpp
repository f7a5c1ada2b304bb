/*
 * Turns MIDI note numbers into frequency number and block pairs, and tells which register
 * addresses the chip has, without keeping any state.
 */
#include "opl_regs.h"

#include <cmath>

opl_pitch pitch_of_note(int midi_note) {
    const double frequency = 440.0 * std::pow(2.0, (midi_note - 69) / 12.0);
    int block = midi_note / 12 - 1;
    if (block < 0) block = 0;
    if (block > 7) block = 7;
    // Note 69 has block 4: 440 x 65536 / 49716 rounds to 580.
    const double fnum = frequency * std::ldexp(1.0, 20 - block) / opl_clock_rate;
    long rounded = std::lround(fnum);
    // With the block held at 7, note 115 would need 1033, more than 10 bits hold.
    if (rounded > 1023) rounded = 1023;
    opl_pitch p;
    p.fnum = static_cast<uint16_t>(rounded);
    p.block = static_cast<uint8_t>(block);
    return p;
}

bool is_opl2_register(int reg) {
    if (reg == 0x01 || reg == 0x02 || reg == 0x03 || reg == 0x04 || reg == 0x08 || reg == 0xBD) return true;
    const int low = reg & 0x1F;
    const int base = reg & 0xE0;
    if (base == 0x20 || base == 0x40 || base == 0x60 || base == 0x80 || base == 0xE0) {
        // Offsets come in sixes with gaps of two: 0x05 and 0x08 pass, 0x06 and 0x07 do not.
        return reg - base <= 0x15 && (low & 7) < 6;
    }
    if (reg >= 0xA0 && reg <= 0xA8) return true;
    if (reg >= 0xB0 && reg <= 0xB8) return true;
    if (reg >= 0xC0 && reg <= 0xC8) return true;
    return false;
}
