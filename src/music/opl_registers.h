#pragma once
// The register sets a real chip needs around the show's own writes. An
// emulator starts with every register at 0 and is gone when the program
// ends; a chip on a board was left by whoever used it last and holds its
// last note for ever unless told otherwise.

#include <array>
#include <cstdint>
#include <vector>

struct opl_reg_write {
    uint8_t reg = 0;
    uint8_t value = 0;
    bool operator==(const opl_reg_write&) const = default;
};

// What the chip holds, register by register, as far as this program wrote it.
using opl_register_file = std::array<uint8_t, 256>;

// From any state to the one the emulated chip starts in: the silence first,
// so whatever the chip was playing fades at once instead of being raised to
// full level by the zeros, then every register 0x00..0xFF to 0, ascending.
std::vector<opl_reg_write> opl_reset_writes();

// Every operator's level to its quietest and its release to the fastest,
// then every channel and the rhythm section keyed off; the other bits of
// each register are kept from `regs`. Always the same registers in the same
// order (18 levels, 18 releases, 9 channels, the rhythm register).
std::vector<opl_reg_write> opl_silence_writes(const opl_register_file& regs);

// What brings the chip from `now` back to `wanted`: every register that
// differs, ascending, the key-on registers (0xB0..0xB8, 0xBD) last so no
// note starts before its levels are back.
std::vector<opl_reg_write> opl_restore_writes(const opl_register_file& now, const opl_register_file& wanted);

// `regs` after `writes`.
void opl_apply(opl_register_file& regs, const std::vector<opl_reg_write>& writes);
