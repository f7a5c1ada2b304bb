#pragma once
// The byte stream the pass-through firmwares of serial OPL boards read: three
// bytes a register write,
//   0x80 | bank << 2 | reg >> 6,  (reg & 0x3F) << 1 | value >> 7,  value & 0x7F
// Only the first byte has its top bit set, so a receiver that lost its place
// (a byte dropped, a board plugged in mid-stream) finds it again at the next
// write. Bank 0 is an OPL2's only one.

#include <cstddef>
#include <cstdint>

constexpr size_t opl_wire_bytes = 3;

struct opl_wire_write {
    uint8_t bank = 0;
    uint8_t reg = 0;
    uint8_t value = 0;
};

// `bank` is taken modulo 32, the bits the first byte has for it.
void opl_wire_encode(uint8_t bank, uint8_t reg, uint8_t value, uint8_t out[opl_wire_bytes]);

// Reads the stream back as a board does, from pieces of any size.
class opl_wire_decoder {
public:
    // True when `byte` completed a write, which is then in `out`.
    bool push(uint8_t byte, opl_wire_write& out);
    // Bytes passed over while looking for a first byte.
    uint64_t skipped() const { return skipped_; }

private:
    uint8_t held_[2] = {};
    int have_ = -1;  // bytes of the write under way; -1: waiting for a first byte
    uint64_t skipped_ = 0;
};
