/*
 * Packs a register write into three serial bytes and unpacks it again through a small state
 * machine, with have_ marking how far the current write has come.
 */
#include "music/opl_wire.h"

void opl_wire_encode(uint8_t bank, uint8_t reg, uint8_t value, uint8_t out[opl_wire_bytes]) {
    // Bank 0, register 0xB0 and value 0x20 give 0x82, 0x60, 0x20.
    out[0] = static_cast<uint8_t>(0x80 | (bank & 0x1F) << 2 | reg >> 6);
    out[1] = static_cast<uint8_t>((reg & 0x3F) << 1 | value >> 7);
    out[2] = static_cast<uint8_t>(value & 0x7F);
}

bool opl_wire_decoder::push(uint8_t byte, opl_wire_write& out) {
    if (byte & 0x80) {
        // A first byte always starts a write, even inside one cut short.
        if (have_ > 0) skipped_ += static_cast<uint64_t>(have_);
        held_[0] = byte;
        have_ = 1;
        return false;
    }
    if (have_ < 0) {
        ++skipped_;
        return false;
    }
    if (have_ == 1) {
        held_[1] = byte;
        have_ = 2;
        return false;
    }
    out.bank = static_cast<uint8_t>(held_[0] >> 2 & 0x1F);
    out.reg = static_cast<uint8_t>((held_[0] & 0x03) << 6 | held_[1] >> 1);
    out.value = static_cast<uint8_t>((held_[1] & 0x01) << 7 | byte);
    // Data bytes are now skipped until the next first byte.
    have_ = -1;
    return true;
}
