/*
 * Parses the score once, arranges it on two clocks of 560 and 1000 ticks a second, and schedules
 * single writes on the 560 one only. The 1000-tick list is retimed from that schedule, so both
 * encoders get the same registers and values in the same order. Size and encoding failures come
 * out as score_error.
 */
#include "compose.h"

#include "music_files.h"
#include "score.h"

namespace {

// What the music is still given after its last write, so the released
// notes can ring out in players that stop at the end of the data.
constexpr uint16_t imf_tail = 560;
// Both tails last one second on their own clock.
constexpr uint16_t dro_tail = 1000;

const imf_tags show_tags{"Good Enough", "the goodenough team",
                         "The soundtrack of goodenough, a real-time show for a VGA screen and an OPL2 chip; "
                         "560 ticks a second."};

}  // namespace

composition compose_music(const std::string& text, const std::string& file) {
    const score s = parse_score(text, file);
    composition out;
    out.imf_timeline = compute_show_timeline(imf_rate);
    out.dro_timeline = compute_show_timeline(dro_rate);
    const arrangement imf_arrangement = arrange_score(s, out.imf_timeline);
    const arrangement dro_arrangement = arrange_score(s, out.dro_timeline);
    out.imf_spans = imf_arrangement.spans;
    out.dro_spans = dro_arrangement.spans;

    schedule_result scheduled = schedule_groups(imf_arrangement);
    out.stats = scheduled.stats;
    // Index 16383 is the first write that does not fit, so its section's line is the one reported.
    // Fillers count towards the size too.
    if (scheduled.writes.size() > imf_max_records) {
        const timed_write& over = scheduled.writes[imf_max_records];
        const int line = over.section >= 0 ? s.sections[over.section].line : 1;
        throw score_error(file, line,
                          "the music needs " + std::to_string(scheduled.writes.size()) +
                              " register writes, but an IMF type 1 file holds at most " +
                              std::to_string(imf_max_records) + "; the limit is passed in section " +
                              (over.section >= 0 ? s.sections[over.section].name : std::string("?")));
    }
    out.imf_writes = std::move(scheduled.writes);
    // Needs the move above to have happened, since it reads out.imf_writes.
    out.dro_writes = retime_writes(out.imf_writes, imf_arrangement.spans, dro_arrangement.spans,
                                   imf_arrangement.release_tick, dro_arrangement.release_tick);
    try {
        out.imf = encode_imf1(out.imf_writes, imf_tail, show_tags);
        out.dro = encode_dro2(out.dro_writes, dro_tail);
    } catch (const music_file_error& e) {
        // Encoder errors carry no score position, so the last line stands in for one.
        throw score_error(file, s.last_line, e.what());
    }
    return out;
}
