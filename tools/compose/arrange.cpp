/*
 * Turns a parsed score into timed groups of OPL register writes that fit the show's timeline.
 * Sections are first matched one to one with the scenes and given a tick length per step; then
 * each track's patterns are expanded into steps and played into groups. A shadow of the chip's
 * registers drops writes that would change nothing, so work has to be done in playing order within
 * a channel. What is sounding, and each track's last instrument, carry over from one section to
 * the next. Any mistake in the score ends the run with a score_error that names the line.
 */
#include "arrange.h"

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "opl_regs.h"

namespace {

// Tracks whether a channel's key is down, which decides between a fresh strike and a glide and
// whether a release has anything to do.
struct voice_state {
    bool sounding = false;
    int note = -1;
};

// The registers as the chip holds them after the writes made so far; -1
// where nothing has been written, so the first use of every register is
// written even when it would be zero.
class register_shadow {
public:
    // The entries are ints so that -1 can stand beside all 256 byte values; it equals none of
    // them, so the first set() goes through.
    register_shadow() { values_.fill(-1); }
    // Appends the write unless the register already holds the value.
    void set(std::vector<opl_write>& out, uint8_t reg, uint8_t value) {
        if (values_[reg] == value) return;
        force(out, reg, value);
    }
    // Writes even when the value is unchanged, and still records it, so later calls to set() and
    // get() see the right state. Used where the write itself must be there, such as key and drum
    // bits.
    void force(std::vector<opl_write>& out, uint8_t reg, uint8_t value) {
        values_[reg] = value;
        out.push_back({reg, value});
    }
    // Returns -1 for a register not yet written; the caller has to deal with that before using it
    // as a byte.
    int get(uint8_t reg) const { return values_[reg]; }

private:
    std::array<int, 256> values_;
};

// Holds the state of one arrangement while it is built. The score and timeline are kept by
// reference and must outlive it, and run() is good for one call, as it moves the result out.
class arranger {
public:
    arranger(const score& s, const show_timeline& timeline) : score_(s), timeline_(timeline) {}

    arrangement run() {
        // The order is fixed: laying out sections indexes them by scene and relies on this check,
        // and arranging needs the spans for its ticks.
        check_sections();
        lay_out_sections();
        global_setup();
        for (size_t i = 0; i < score_.sections.size(); ++i) arrange_section(static_cast<int>(i));
        release_everything();
        return std::move(result_);
    }

private:
    // Never returns, so a null check followed by fail() is enough to guard the pointer afterwards.
    [[noreturn]] void fail(int line, const std::string& message) const {
        throw score_error(score_.file, line, message);
    }

    // Section i must be for scene i of the timeline. Extra and misplaced sections are caught in
    // the loop, so only missing ones are left to test after it.
    void check_sections() {
        const auto& scenes = timeline_.scenes;
        for (size_t i = 0; i < score_.sections.size(); ++i) {
            const section& sec = score_.sections[i];
            if (i >= scenes.size()) fail(sec.line, "section " + sec.name + " comes after the show's last scene");
            if (sec.scene != scenes[i].scene)
                fail(sec.line, "section " + sec.name + " is for scene " + std::to_string(sec.scene) +
                                   ", but the show plays scene " + std::to_string(scenes[i].scene) + " here");
        }
        // The sections present have all matched, so the first scene without one sits at index
        // sections.size().
        if (score_.sections.size() < scenes.size())
            fail(score_.last_line, "the score has no section for scene " +
                                       std::to_string(scenes[score_.sections.size()].scene) +
                                       " (the show plays scenes 2 0 1 3 4 5 8 6 7)");
    }

    // Spreads a section's steps evenly over its scene. A scene of 960 ticks with 4 bars of 16
    // steps gets 64 steps of 15 ticks. The length stays fractional so the music still fills a
    // scene that does not divide evenly.
    void lay_out_sections() {
        const auto& scenes = timeline_.scenes;
        for (size_t i = 0; i < scenes.size(); ++i) {
            section_span span;
            span.start = scenes[i].entered;
            span.end = scenes[i].end;
            const int steps = score_.sections[i].bars * score_.steps_per_bar;
            span.step_ticks = static_cast<double>(span.end - span.start) / steps;
            if (span.step_ticks < 4.0)
                fail(score_.sections[i].line, "section " + score_.sections[i].name + " has steps of " +
                                                  std::to_string(span.step_ticks) + " ticks; use fewer bars");
            result_.spans.push_back(span);
        }
        result_.release_tick = timeline_.end_tick + 1;
    }

    // Finds a step's tick from the section's start instead of adding up rounded steps, so rounding
    // errors do not build up. Odd steps come late by swing thousandths of a step: with start 1000,
    // steps of 10 ticks and swing 200, step 3 falls at 30 + 2, tick 1032.
    int32_t step_tick(int section_index, int step_index) const {
        const section_span& span = result_.spans[section_index];
        double offset = step_index * span.step_ticks;
        if (step_index % 2 == 1) offset += span.step_ticks * score_.sections[section_index].swing / 1000.0;
        return span.start + static_cast<int32_t>(std::lround(offset));
    }

    // Appends an empty group and returns a reference into the vector. The next call may move the
    // vector's storage, so finish one group before asking for another.
    write_group& new_group(int32_t anchor, int lane, bool sounds) {
        write_group g;
        g.anchor = anchor;
        g.lane = lane;
        g.sounds = sounds;
        // Still -1 during the global setup, which marks that group as belonging to no section.
        g.section = current_section_;
        result_.groups.push_back(std::move(g));
        return result_.groups.back();
    }

    // Looks at the newest group only, so call it before another is added. The reference to the
    // dropped group is dead afterwards.
    void drop_if_empty() {
        if (result_.groups.back().writes.empty()) result_.groups.pop_back();
    }

    bool has_rhythm() const {
        for (const track& t : score_.tracks)
            if (t.rhythm) return true;
        return false;
    }

    // The part of register 0xBD that is not drum bits: the depth settings and, if the score has a
    // rhythm track, rhythm mode. Every write to 0xBD starts from this, or hitting a drum would
    // switch those off.
    uint8_t rhythm_base() const {
        return static_cast<uint8_t>(score_.rhythm_depth | (has_rhythm() ? rhythm_enable : 0));
    }

    void global_setup() {
        write_group& g = new_group(1, global_lane, false);
        // An OPL2 ignores the waveform registers at 0xE0 until this bit is set, so it has to come
        // before the first patch.
        shadow_.force(g.writes, 0x01, 0x20);  // waveform select on
        shadow_.force(g.writes, 0x08, 0x00);
        shadow_.force(g.writes, 0xBD, rhythm_base());
    }

    // ---- steps of one part ----

    std::vector<step> flatten(const track_part& part, const track& t, int steps_in_section) const {
        // Expands the pattern uses into one flat list with an entry per step. All checks that need
        // both pattern and track are made here, so the play functions can rely on them.
        std::vector<step> steps;
        for (const pattern_use& use : part.uses) {
            pattern builtin;
            const pattern* p = score_.find_pattern(use.name);
            // These two names are built in and win over a pattern of the same name in the score.
            // Each lasts one bar; rest differs in that its first step is a release.
            if (use.name == "rest" || use.name == "hold") {
                builtin.steps.assign(score_.steps_per_bar, step{});
                if (use.name == "rest") builtin.steps[0].kind = step_kind::release;
                p = &builtin;
            }
            if (!p) fail(part.line, "unknown pattern \"" + use.name + "\"");
            for (int r = 0; r < use.repeat; ++r) {
                // Each step is taken by copy, because transposing changes its notes and the
                // pattern may be used again with another shift.
                for (step s : p->steps) {
                    if (t.rhythm && (s.kind == step_kind::note || s.kind == step_kind::legato))
                        fail(part.line, "pattern " + use.name + " has notes, but track " + t.name + " plays drums");
                    if (!t.rhythm && s.kind == step_kind::drums)
                        fail(part.line, "pattern " + use.name + " has drums, but track " + t.name + " plays notes");
                    // Each note of a chord needs its own channel; play_melodic walks the channels,
                    // so surplus notes would vanish without a word.
                    if (s.notes.size() > t.channels.size())
                        fail(part.line, "pattern " + use.name + " has a chord of " + std::to_string(s.notes.size()) +
                                            " notes, but track " + t.name + " has " +
                                            std::to_string(t.channels.size()) + " channel(s)");
                    for (int& n : s.notes) {
                        n += use.transpose;
                        // Notes 12 to 107 are the 96 semitones of eight octaves. The test comes
                        // after transposing: note 100 raised by 12 is 112 and is refused.
                        if (n < 12 || n > 107)
                            fail(part.line, "bad note: pattern " + use.name + " transposed by " +
                                                std::to_string(use.transpose) + " leaves octaves 0..7");
                    }
                    steps.push_back(std::move(s));
                }
            }
        }
        // Too long is an error, since the extra steps would run into the next scene. Too short is
        // allowed; the play functions silence the track at the end.
        if (static_cast<int>(steps.size()) > steps_in_section)
            fail(part.line, "track " + t.name + " plays " + std::to_string(steps.size()) +
                                " steps, but the section has " + std::to_string(steps_in_section));
        return steps;
    }

    // Fades in a straight line across the whole section, not just the steps the part fills. From 0
    // to 10 over 16 steps, step 3 gets 10 x 3 / 15 = 2, and the last step gets the full 10, before
    // the master attenuation is added.
    int attenuation_at(const track_part& part, int step_index, int steps_in_section) const {
        // A section of a single step would divide by zero, so it takes the starting level.
        const double f = steps_in_section > 1 ? static_cast<double>(step_index) / (steps_in_section - 1) : 0.0;
        const double a = part.attenuation_from + (part.attenuation_to - part.attenuation_from) * f;
        return static_cast<int>(std::lround(a)) + score_.master_attenuation;
    }

    // ---- melodic channels ----

    void write_patch(std::vector<opl_write>& out, int channel, const instrument& inst, int attenuation) {
        const uint8_t mod = modulator_offset[channel];
        const uint8_t car = carrier_offset(channel);
        // In FM mode the modulator shapes the tone and is not heard itself, so turning it down
        // would change the sound. In additive mode both operators are heard and both must follow
        // the volume.
        const int mod_attenuation = inst.additive ? attenuation : 0;
        shadow_.set(out, static_cast<uint8_t>(0x20 + mod), reg20(inst.mod));
        shadow_.set(out, static_cast<uint8_t>(0x40 + mod), reg40(inst.mod, mod_attenuation));
        shadow_.set(out, static_cast<uint8_t>(0x60 + mod), reg60(inst.mod));
        shadow_.set(out, static_cast<uint8_t>(0x80 + mod), reg80(inst.mod));
        shadow_.set(out, static_cast<uint8_t>(0xE0 + mod), regE0(inst.mod));
        shadow_.set(out, static_cast<uint8_t>(0x20 + car), reg20(inst.car));
        shadow_.set(out, static_cast<uint8_t>(0x40 + car), reg40(inst.car, attenuation));
        shadow_.set(out, static_cast<uint8_t>(0x60 + car), reg60(inst.car));
        shadow_.set(out, static_cast<uint8_t>(0x80 + car), reg80(inst.car));
        shadow_.set(out, static_cast<uint8_t>(0xE0 + car), regE0(inst.car));
        // Feedback sits in bits 1 to 3 and the connection in bit 0: feedback 5 with additive 1
        // gives 11.
        shadow_.set(out, static_cast<uint8_t>(0xC0 + channel),
                    static_cast<uint8_t>(inst.feedback << 1 | inst.additive));
    }

    // Clears the key bit but keeps the block and the high pitch bits in the same register, so the
    // note dies away at its own pitch: 0x31 becomes 0x11. A register never written counts as zero.
    void key_off(std::vector<opl_write>& out, int channel) {
        const uint8_t reg = static_cast<uint8_t>(0xB0 + channel);
        const int held = shadow_.get(reg);
        shadow_.force(out, reg, static_cast<uint8_t>((held < 0 ? 0 : held) & ~key_on_bit));
        voices_[channel].sounding = false;
    }

    // Does nothing on a silent channel, so callers can release without checking and no needless
    // groups appear.
    void release_channel(int32_t tick, int channel) {
        if (!voices_[channel].sounding) return;
        write_group& g = new_group(tick, channel, false);
        key_off(g.writes, channel);
    }

    // Starts a note or, for a legato step, slides the sounding one to a new pitch. Legato on a
    // silent channel has nothing to slide from and becomes an ordinary strike, key bit and all.
    void strike(int32_t tick, int channel, int note, bool legato, const instrument& inst, int attenuation) {
        voice_state& v = voices_[channel];
        const bool glide = legato && v.sounding;
        write_group& g = new_group(tick, channel, !glide);
        // The chip starts an envelope when the key bit goes from 0 to 1, so a note still held must
        // be let go first or the new one would not be struck. The patch is then changed while the
        // key is up.
        if (v.sounding && !glide) key_off(g.writes, channel);
        write_patch(g.writes, channel, inst, attenuation);
        const opl_pitch p = pitch_of_note(note);
        // The low pitch byte goes first, so the pitch is complete when the write to 0xB0 sets the
        // key.
        shadow_.set(g.writes, static_cast<uint8_t>(0xA0 + channel), p.a0());
        // The key bit stays set, so the envelope runs on and only the pitch moves. If these bits
        // are unchanged, no write is needed.
        if (glide)
            shadow_.set(g.writes, static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(p.b0() | key_on_bit));
        else shadow_.force(g.writes, static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(p.b0() | key_on_bit));
        v.sounding = true;
        v.note = note;
        // Only a glide can end up empty, when pitch, patch and level are all as before; a strike
        // always forces its key-on.
        drop_if_empty();
    }

    void play_melodic(int section_index, const track& t, const track_part& part, const std::vector<step>& steps,
                      int steps_in_section) {
        const instrument* inst = score_.find_instrument(part.instrument);
        // An empty name means that neither this part nor an earlier section named an instrument,
        // which gets its own message ahead of the unknown name.
        if (part.instrument.empty()) fail(part.line, "track " + t.name + " needs inst=NAME in its first part");
        if (!inst) fail(part.line, "unknown instrument \"" + part.instrument + "\"");
        for (size_t k = 0; k < steps.size(); ++k) {
            const step& s = steps[k];
            const int32_t tick = step_tick(section_index, static_cast<int>(k));
            const int attenuation = attenuation_at(part, static_cast<int>(k), steps_in_section);
            switch (s.kind) {
                case step_kind::hold: break;
                case step_kind::release:
                    for (int c : t.channels) release_channel(tick, c);
                    break;
                case step_kind::note:
                case step_kind::legato:
                    // Note v of the chord goes to channel v. Channels beyond the chord are
                    // released: two notes on a three-channel track silence the third, so nothing
                    // of a fuller chord before it rings on.
                    for (size_t v = 0; v < t.channels.size(); ++v) {
                        if (v < s.notes.size())
                            strike(tick, t.channels[v], s.notes[v], s.kind == step_kind::legato, *inst, attenuation);
                        else release_channel(tick, t.channels[v]);
                    }
                    break;
                // flatten() has already refused drum steps on a melodic track.
                case step_kind::drums: break;
            }
        }
        // A part shorter than its section falls silent where it ends.
        if (static_cast<int>(steps.size()) < steps_in_section) {
            const int32_t tick = step_tick(section_index, static_cast<int>(steps.size()));
            for (int c : t.channels) release_channel(tick, c);
        }
    }

    // ---- rhythm ----

    void write_drum_op(std::vector<opl_write>& out, uint8_t offset, const opl_operator& op, int attenuation) {
        shadow_.set(out, static_cast<uint8_t>(0x20 + offset), reg20(op));
        shadow_.set(out, static_cast<uint8_t>(0x40 + offset), reg40(op, attenuation));
        shadow_.set(out, static_cast<uint8_t>(0x60 + offset), reg60(op));
        shadow_.set(out, static_cast<uint8_t>(0x80 + offset), reg80(op));
        shadow_.set(out, static_cast<uint8_t>(0xE0 + offset), regE0(op));
    }

    // In rhythm mode the bass drum uses both operators of channel 6, while the other four drums
    // share channels 7 and 8 with one operator each. As with melodic patches, the bass drum's
    // modulator follows the volume only when it is additive.
    void write_kit(std::vector<opl_write>& out, const drum_kit& kit, int attenuation) {
        write_drum_op(out, modulator_offset[6], kit.bd_mod, kit.bd_additive ? attenuation : 0);
        write_drum_op(out, carrier_offset(6), kit.bd_car, attenuation);
        write_drum_op(out, hh_offset, kit.hh, attenuation);
        write_drum_op(out, sd_offset, kit.sd, attenuation);
        write_drum_op(out, tom_offset, kit.tom, attenuation);
        write_drum_op(out, cy_offset, kit.cy, attenuation);
        shadow_.set(out, 0xC6, static_cast<uint8_t>(kit.bd_feedback << 1 | kit.bd_additive));
        // Three pitches serve five drums, for channels 6, 7 and 8 in this order. Hi-hat and cymbal
        // have no note of their own, since they sit on the snare's and the tom's channels.
        const int notes[3] = {kit.bd_note, kit.sd_note, kit.tom_note};
        for (int i = 0; i < 3; ++i) {
            const opl_pitch p = pitch_of_note(notes[i]);
            shadow_.set(out, static_cast<uint8_t>(0xA6 + i), p.a0());
            // Written without the key bit: drums are struck through 0xBD, and these channels must
            // not be keyed as melodic voices.
            shadow_.set(out, static_cast<uint8_t>(0xB6 + i), p.b0());
        }
    }

    // Lets go of the drums still keyed, in a group of its own; with none keyed there is no group.
    void clear_drums(int32_t tick) {
        if (drum_bits_ == 0) return;
        write_group& g = new_group(tick, rhythm_lane, false);
        drum_bits_ = 0;
        shadow_.force(g.writes, 0xBD, rhythm_base());
    }

    void play_rhythm(int section_index, const track_part& part, const std::vector<step>& steps, int steps_in_section) {
        const drum_kit* kit = score_.find_kit(part.instrument);
        if (part.instrument.empty()) fail(part.line, "the rhythm track needs inst=KIT in its first part");
        if (!kit) fail(part.line, "unknown drum kit \"" + part.instrument + "\"");
        for (size_t k = 0; k < steps.size(); ++k) {
            const step& s = steps[k];
            const int32_t tick = step_tick(section_index, static_cast<int>(k));
            if (s.kind == step_kind::release) clear_drums(tick);
            if (s.kind != step_kind::drums) continue;
            write_group& g = new_group(tick, rhythm_lane, true);
            // The whole kit is passed on each hit because a fade may have changed the level; the
            // shadow leaves just the registers that differ.
            write_kit(g.writes, *kit, attenuation_at(part, static_cast<int>(k), steps_in_section));
            // A drum sounds when its bit goes from 0 to 1: a drum still
            // keyed from its last hit is cleared first.
            if (drum_bits_ & s.drums) {
                // Only the drums hit again are cleared, so the others are not struck anew. With
                // bits 0x11 keyed and a hit on 0x10, the writes carry 0x01 and then 0x11.
                drum_bits_ &= static_cast<uint8_t>(~s.drums);
                shadow_.force(g.writes, 0xBD, static_cast<uint8_t>(rhythm_base() | drum_bits_));
            }
            drum_bits_ |= s.drums;
            shadow_.force(g.writes, 0xBD, static_cast<uint8_t>(rhythm_base() | drum_bits_));
        }
        if (static_cast<int>(steps.size()) < steps_in_section)
            clear_drums(step_tick(section_index, static_cast<int>(steps.size())));
    }

    // ---- sections ----

    void arrange_section(int index) {
        const section& sec = score_.sections[index];
        // Set before anything is played, as new_group() stamps it on each group.
        current_section_ = index;
        const int steps_in_section = sec.bars * score_.steps_per_bar;
        // Parts of one track in a section follow each other.
        std::map<std::string, track_part> merged;
        std::vector<std::string> order;
        for (const track_part& part : sec.parts) {
            const track* t = score_.find_track(part.track);
            if (!t) fail(part.line, "unknown track \"" + part.track + "\"");
            auto it = merged.find(part.track);
            if (it == merged.end()) {
                track_part first = part;
                // A track that names no instrument keeps the one from the last section it played
                // in. If there is none the name stays empty, and the play functions report it.
                if (first.instrument.empty()) first.instrument = last_instrument_[part.track];
                merged.emplace(part.track, first);
                order.push_back(part.track);
            } else {
                // Naming the same instrument again is fine. A later part adds its patterns to the
                // first one, whose other fields stand for the whole section.
                if (!part.instrument.empty() && part.instrument != it->second.instrument)
                    fail(part.line, "track " + part.track + " changes instrument inside section " + sec.name);
                it->second.uses.insert(it->second.uses.end(), part.uses.begin(), part.uses.end());
            }
        }
        // Goes through all the score's tracks, not just those with parts here, so a track that
        // drops out is silenced and does not hold its last note through the section.
        for (const track& t : score_.tracks) {
            auto it = merged.find(t.name);
            if (it == merged.end()) {
                // A track with no part here falls silent at the section's start.
                const int32_t tick = result_.spans[index].start;
                if (t.rhythm) clear_drums(tick);
                for (int c : t.channels) release_channel(tick, c);
                continue;
            }
            const track_part& part = it->second;
            last_instrument_[t.name] = part.instrument;
            const std::vector<step> steps = flatten(part, t, steps_in_section);
            if (t.rhythm) play_rhythm(index, part, steps, steps_in_section);
            else play_melodic(index, t, part, steps, steps_in_section);
        }
    }

    // Ends the music just after the show. All nine channels are keyed off whether or not they
    // sound, and the drum bits are cleared, while depth and rhythm mode stay as they were. The
    // group counts as part of the last section.
    void release_everything() {
        current_section_ = static_cast<int>(score_.sections.size()) - 1;
        write_group& g = new_group(result_.release_tick, global_lane, false);
        for (int c = 0; c < 9; ++c) {
            key_off(g.writes, c);
        }
        drum_bits_ = 0;
        shadow_.force(g.writes, 0xBD, rhythm_base());
    }

    const score& score_;
    const show_timeline& timeline_;
    arrangement result_;
    register_shadow shadow_;
    std::array<voice_state, 9> voices_{};
    // Drums now keyed in 0xBD, kept without the depth and mode bits that rhythm_base() adds.
    uint8_t drum_bits_ = 0;
    int current_section_ = -1;
    // By track name, and updated only in sections where the track plays, so an instrument survives
    // sections of silence.
    std::map<std::string, std::string> last_instrument_;
};

}  // namespace

// The arranger lives just for this call, so nothing carries over between scores. A score that does
// not fit the timeline throws a score_error and gives no partial result.
arrangement arrange_score(const score& s, const show_timeline& timeline) { return arranger(s, timeline).run(); }
