#pragma once
// OPL2 register layout: which operators belong to which channel, and how a
// note becomes a frequency number and block.

#include <cstdint>

// Operator register offsets (added to 0x20, 0x40, 0x60, 0x80, 0xE0) of the
// modulator of channels 0..8; the carrier is 3 further on.
constexpr uint8_t modulator_offset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr uint8_t carrier_offset(int channel) { return static_cast<uint8_t>(modulator_offset[channel] + 3); }

// Rhythm-mode voices: the bass drum is both operators of channel 6; the
// hi-hat and snare are the two operators of channel 7, the tom and the
// cymbal those of channel 8.
constexpr uint8_t hh_offset = 0x11, sd_offset = 0x14, tom_offset = 0x12, cy_offset = 0x15;

constexpr uint8_t rhythm_enable = 0x20;  // bit 5 of 0xBD
constexpr uint8_t key_on_bit = 0x20;     // bit 5 of 0xB0..0xB8
constexpr double opl_clock_rate = 49716.0;

struct opl_pitch {
    uint16_t fnum = 0;  // 10 bits
    uint8_t block = 0;  // 3 bits
    uint8_t a0() const { return static_cast<uint8_t>(fnum & 0xFF); }
    // 0xB0 value without the key-on bit.
    uint8_t b0() const { return static_cast<uint8_t>(block << 2 | fnum >> 8); }
};

// Equal temperament with A4 (MIDI 69) at 440 Hz; the block is the note's
// octave, which keeps the frequency number between 345 and 690 for octaves
// 0..7.
opl_pitch pitch_of_note(int midi_note);

// True for the registers an OPL2 has in its first bank.
bool is_opl2_register(int reg);
