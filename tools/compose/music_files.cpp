#include "music_files.h"

#include <array>
#include <string>

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8 & 0xFF));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void check_ticks(const std::vector<timed_write>& writes) {
    if (writes.empty() || writes[0].tick != 1) throw music_file_error("the first write must be on tick 1");
    for (size_t i = 1; i < writes.size(); ++i)
        if (writes[i].tick <= writes[i - 1].tick) throw music_file_error("two writes share a tick");
}

}  // namespace

std::vector<uint8_t> encode_imf1(const std::vector<timed_write>& writes, uint16_t tail, const imf_tags& tags) {
    check_ticks(writes);
    if (writes.size() > imf_max_records)
        throw music_file_error(std::to_string(writes.size()) + " writes do not fit an IMF type 1 file (at most " +
                               std::to_string(imf_max_records) + ")");
    std::vector<uint8_t> out;
    put16(out, static_cast<uint32_t>(writes.size() * 4));
    // The first record is played on tick 1 but is due at 0: its wait counts
    // from 0, every later one from its own tick.
    int32_t due = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        const int32_t next = i + 1 < writes.size() ? writes[i + 1].tick : -1;
        const int32_t wait = next < 0 ? tail : next - due;
        if (wait < 0 || wait > 65535)
            throw music_file_error("a wait of " + std::to_string(wait) + " ticks does not fit a record");
        out.push_back(writes[i].reg);
        out.push_back(writes[i].value);
        put16(out, static_cast<uint32_t>(wait));
        if (next >= 0) due = next;
    }
    out.push_back(0x1A);
    for (const std::string* tag : {&tags.title, &tags.composer, &tags.remarks}) {
        if (tag->find('\0') != std::string::npos) throw music_file_error("a tag holds a NUL byte");
        out.insert(out.end(), tag->begin(), tag->end());
        out.push_back(0);
    }
    return out;
}

namespace {

// Delay pairs adding up to `ticks` (1..): long ones of 256..65280, then a
// short one of 1..256.
std::vector<std::array<uint8_t, 2>> delay_pairs(int32_t ticks, uint8_t short_code, uint8_t long_code) {
    std::vector<std::array<uint8_t, 2>> pairs;
    while (ticks > 256) {
        int32_t blocks = ticks / 256;
        if (ticks % 256 == 0) --blocks;  // leave the last 256 to the short code
        if (blocks > 255) blocks = 255;  // (255 + 1) x 256 would not fit 16 bits
        if (blocks == 0) break;
        pairs.push_back({long_code, static_cast<uint8_t>(blocks - 1)});
        ticks -= blocks * 256;
    }
    if (ticks > 0) pairs.push_back({short_code, static_cast<uint8_t>(ticks - 1)});
    return pairs;
}

}  // namespace

std::vector<uint8_t> encode_dro2(const std::vector<timed_write>& writes, uint16_t tail) {
    check_ticks(writes);
    std::array<int, 256> code_of{};
    code_of.fill(-1);
    for (const timed_write& w : writes) code_of[w.reg] = 0;
    std::vector<uint8_t> codemap;
    for (int r = 0; r < 256; ++r)
        if (code_of[r] == 0) {
            code_of[r] = static_cast<int>(codemap.size());
            codemap.push_back(static_cast<uint8_t>(r));
        }
    if (codemap.size() > 126) throw music_file_error("more registers than DRO 2.0 codes");
    const uint8_t short_code = static_cast<uint8_t>(codemap.size());
    const uint8_t long_code = static_cast<uint8_t>(codemap.size() + 1);

    // The player takes one event per tick and makes each wait due from the
    // due time of the event before, so a wait placed right after a write is
    // counted from that write's due time, which lags its tick during bursts.
    std::vector<uint8_t> data;
    uint32_t pairs = 0;
    int64_t due = 0;   // when the next event is due
    int64_t last = 0;  // the tick of the last event
    auto emit = [&](uint8_t code, uint8_t value) {
        data.push_back(code);
        data.push_back(value);
        ++pairs;
    };
    for (const timed_write& w : writes) {
        int64_t at = std::max(due, last + 1);
        if (at < w.tick) {
            const auto waits = delay_pairs(static_cast<int32_t>(w.tick - due), short_code, long_code);
            for (const auto& p : waits) emit(p[0], p[1]);
            last = at + static_cast<int64_t>(waits.size()) - 1;
            due = w.tick;
            at = std::max(due, last + 1);
        }
        if (at != w.tick)
            throw music_file_error("write on tick " + std::to_string(w.tick) + " cannot be reached in DRO (tick " +
                                   std::to_string(at) + ")");
        emit(static_cast<uint8_t>(code_of[w.reg]), w.value);
        last = at;
    }
    if (tail > 0)
        for (const auto& p : delay_pairs(tail, short_code, long_code)) emit(p[0], p[1]);

    static const uint8_t signature[8] = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
    std::vector<uint8_t> out(signature, signature + 8);
    put16(out, 2);  // version 2.0
    put16(out, 0);
    put32(out, pairs);
    put32(out, static_cast<uint32_t>(writes.back().tick + tail));  // length in milliseconds
    out.push_back(0);                                              // hardware: OPL2
    out.push_back(0);                                              // format: interleaved
    out.push_back(0);                                              // compression: none
    out.push_back(short_code);
    out.push_back(long_code);
    out.push_back(static_cast<uint8_t>(codemap.size()));
    out.insert(out.end(), codemap.begin(), codemap.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
