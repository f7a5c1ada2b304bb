#pragma once
// The two renderings of one write schedule: IMF type 1 for the 560 Hz tick
// clock and DOSBox Raw OPL 2.0 for the 1000 Hz one.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "schedule.h"

class music_file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 16-bit length word holds the bytes of song data: 16383 records fit.
constexpr size_t imf_max_records = 65535 / 4;

// The tags of an IMF file's footer.
struct imf_tags {
    std::string title;
    std::string composer;
    std::string remarks;
};

// A 16-bit length word, then one 4-byte record per write: register, value,
// and the ticks to the next write, then the tag footer: byte 0x1A and the
// three tags, each ended by a NUL. The first write must be on tick 1 (the
// player's first tick). `tail` is the wait after the last write.
//
// Players that go by the length word stop before the footer (some refuse a
// type 1 file without one); a player that reads records to the end of the
// file, as the show does, meets the footer only `tail` ticks after the last
// write, and its first record then writes the unused register 0x1A.
std::vector<uint8_t> encode_imf1(const std::vector<timed_write>& writes, uint16_t tail, const imf_tags& tags);

// Header, code map (the registers used, ascending), then (code, value)
// pairs; waits are delay pairs of their own, each taking a tick of the
// player, placed so every write still lands on its tick.
std::vector<uint8_t> encode_dro2(const std::vector<timed_write>& writes, uint16_t tail);
