/*
 * Reads a score's text into the `score` structure in one pass and packs operator fields into OPL2
 * register bytes. The text is cut into lines, each line into words; the first word of a line picks
 * a handler, and a handler for a block goes on reading lines until "end". The handlers share the
 * current words and line number, so whatever must outlive a line is copied before the next one is
 * read. Finished items are appended to the result, where later definitions are checked against
 * them. The first refusal throws, so a caller gets a whole score or none. Sections keep tracks,
 * instruments and patterns as plain names, which are not looked up here.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "score.h"

score_error::score_error(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message) {}

// Packs without masking: a field wider than its bits would spill into its neighbours, so the
// ranges must hold beforehand, as parse_operator enforces. The default operator (eg 1, mult 1)
// gives 0x21.
uint8_t reg20(const opl_operator& op) {
    return static_cast<uint8_t>(op.am << 7 | op.vib << 6 | op.eg << 5 | op.ksr << 4 | op.mult);
}
// The level is an attenuation, so a larger sum is quieter and 63 is the quietest. With ksl 1, tl
// 20 and 50 extra, the sum 70 is held at 63 and the byte is 0x7F.
uint8_t reg40(const opl_operator& op, int extra_attenuation) {
    int level = op.tl + extra_attenuation;
    // The level has six bits; a sum of 64 or more would run into the ksl bits above it.
    if (level > 63) level = 63;
    if (level < 0) level = 0;
    return static_cast<uint8_t>(op.ksl << 6 | level);
}
// Attack and decay take four bits each; the defaults 15 and 0 give 0xF0.
uint8_t reg60(const opl_operator& op) { return static_cast<uint8_t>(op.ar << 4 | op.dr); }
uint8_t reg80(const opl_operator& op) { return static_cast<uint8_t>(op.sl << 4 | op.rr); }
uint8_t regE0(const opl_operator& op) { return op.wave; }

namespace {

// Linear search for the first item of that name, or nullptr. The pointer leads into the vector
// itself, so appending to that vector may leave it dangling.
template <class T>
const T* find_named(const std::vector<T>& items, const std::string& name) {
    for (const T& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

}  // namespace

const instrument* score::find_instrument(const std::string& name) const { return find_named(instruments, name); }
const drum_kit* score::find_kit(const std::string& name) const { return find_named(kits, name); }
const track* score::find_track(const std::string& name) const { return find_named(tracks, name); }
const pattern* score::find_pattern(const std::string& name) const { return find_named(patterns, name); }

// Adds the letter's semitone, the accidental and the octave's base. "Bb2" is 11 - 1 on top of (2 +
// 1) * 12, which makes 46. Letters must be capitals, which is what lets parse_step take lowercase
// tokens for drums.
int parse_note(const std::string& text) {
    static const int semitone_of[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    // Two or three characters are the only possible forms, and the check makes the fixed indexes
    // below valid.
    if (text.size() < 2 || text.size() > 3) return -1;
    const char letter = text[0];
    if (letter < 'A' || letter > 'G') return -1;
    // The table starts at A, but octaves start at C, so A and B hold the highest values.
    int semitone = semitone_of[letter - 'A'];
    size_t at = 1;
    if (text.size() == 3) {
        if (text[1] == '#') ++semitone;
        else if (text[1] == 'b') --semitone;
        else return -1;
        at = 2;
    }
    const char octave = text[at];
    if (octave < '0' || octave > '7') return -1;
    // An accidental may cross into the next octave: "Cb4" is 59, the same as B3, and "B#3" is 60.
    // At the ends this leaves the range although the octave digit is valid: "Cb0" gives 11 and
    // "B#7" gives 108, both refused below.
    const int note = (octave - '0' + 1) * 12 + semitone;
    // Octaves 0..7 of the chip's blocks: C0 (12) to B7 (107).
    if (note < 12 || note > 107) return -1;
    return note;
}

namespace {

// Splits at white space, which includes a carriage return left by a CRLF line end. A blank line or
// one with only a comment gives no words.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    // A comment starts at a "#" that begins a word, so sharps (F#3) stay notes.
    size_t comment = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            comment = i;
            break;
        }
    }
    // Without a comment the position is npos, and substr then takes the whole line.
    std::string cut = line.substr(0, comment);
    std::istringstream in(cut);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

class parser {
public:
    // Splits the text into lines up front, so that a line's number is simply its index plus one.
    parser(const std::string& text, const std::string& file) : file_(file) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines_.push_back(line);
        result_.file = file;
    }

    // Meant to be called once, because it moves the result out of the parser. Top-level entries
    // may come in any order, and a repeated plain setting such as "master" replaces the earlier
    // value.
    score run() {
        while (next_line()) {
            // A reference into words_, which a block handler overwrites as it reads on; it must
            // not be used after the handler returns.
            const std::string& keyword = words_[0];
            if (keyword == "steps-per-bar") result_.steps_per_bar = number(1, 1, 64, "steps per bar");
            else if (keyword == "master") result_.master_attenuation = number(1, 0, 63, "master attenuation");
            else if (keyword == "rhythm-depth") parse_rhythm_depth();
            else if (keyword == "instrument") parse_instrument();
            else if (keyword == "drums") parse_kit();
            else if (keyword == "track") parse_track();
            else if (keyword == "pattern") parse_pattern();
            else if (keyword == "section") parse_section();
            else fail("unknown keyword \"" + keyword + "\"");
        }
        // An empty text has no lines, but the last line is still reported as 1.
        result_.last_line = std::max(1, static_cast<int>(lines_.size()));
        return std::move(result_);
    }

private:
    // Blames the line that line_number_ holds at that moment, so a caller reporting an earlier
    // line sets it back first. Since it never returns, the code after a call can rely on the check
    // having passed.
    [[noreturn]] void fail(const std::string& message) const { throw score_error(file_, line_number_, message); }

    // The next line that holds words; false at the end of the text.
    bool next_line() {
        // Skips lines without words, so after a true return words_[0] exists; the handlers index
        // it without checking.
        while (next_index_ < lines_.size()) {
            line_number_ = static_cast<int>(next_index_) + 1;
            words_ = split_words(lines_[next_index_++]);
            if (!words_.empty()) return true;
        }
        // At the end of the text, refusals point at the last line unless the caller restores
        // another.
        line_number_ = static_cast<int>(lines_.size());
        return false;
    }

    // Base 0 lets the prefix choose the notation: "16" and "0x10" are both 16, while "010" is
    // octal 8. A number too big for long is clamped by strtol and then fails the range check.
    int to_int(const std::string& text, int low, int high, const std::string& what) const {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 0);
        // The empty text needs its own test: strtol stops at once on the terminating zero, which
        // would otherwise pass as a complete number 0.
        if (text.empty() || *end != '\0') fail(what + ": \"" + text + "\" is not a number");
        if (value < low || value > high)
            fail(what + " " + text + " out of range " + std::to_string(low) + ".." + std::to_string(high));
        return static_cast<int>(value);
    }

    // The number must be the last word as well as the one at `index`: with index 1 the line has
    // exactly two words, so "master 5 6" is refused.
    int number(size_t index, int low, int high, const std::string& what) const {
        if (words_.size() != index + 1) fail(words_[0] + " takes one number");
        return to_int(words_[index], low, high, what);
    }

    // Returns a reference into words_, good only until the next line is read; callers copy it.
    const std::string& name_after_keyword() const {
        if (words_.size() < 2) fail(words_[0] + " needs a name");
        return words_[1];
    }

    void parse_rhythm_depth() {
        // The bits are only ever added, so "am vib" gives 0xC0 and a second rhythm-depth line
        // cannot clear what the first one set.
        for (size_t i = 1; i < words_.size(); ++i) {
            if (words_[i] == "am") result_.rhythm_depth |= 0x80;
            else if (words_[i] == "vib") result_.rhythm_depth |= 0x40;
            else fail("rhythm-depth takes \"am\" and \"vib\", not \"" + words_[i] + "\"");
        }
    }

    // key=value pairs of one operator: field names, or whole registers by
    // their base (20, 40, 60, 80, E0) in hexadecimal.
    void parse_operator(opl_operator& op, size_t first) const {
        // Settings apply from left to right onto what the operator already holds, so a whole
        // register can be given first and one field changed after it: "20=21 mult=4" keeps eg at 1
        // and ends with mult 4.
        for (size_t i = first; i < words_.size(); ++i) {
            const std::string& word = words_[i];
            const size_t eq = word.find('=');
            // Key and value must both be non-empty; raw() depends on this, as it has no test for
            // an empty value.
            if (eq == std::string::npos || eq == 0 || eq + 1 == word.size())
                fail("operator setting \"" + word + "\" is not key=value");
            const std::string key = word.substr(0, eq);
            const std::string value = word.substr(eq + 1);
            // Field values follow to_int's notation, but whole registers are always hexadecimal:
            // "tl=20" is twenty, while "40=20" sets tl to 32.
            auto field = [&](uint8_t& slot, int high) { slot = static_cast<uint8_t>(to_int(value, 0, high, key)); };
            auto raw = [&]() {
                char* end = nullptr;
                const long v = std::strtol(value.c_str(), &end, 16);
                if (*end != '\0' || v < 0 || v > 0xFF)
                    fail("register value \"" + value + "\" is not a hexadecimal byte");
                return static_cast<uint8_t>(v);
            };
            if (key == "am") field(op.am, 1);
            else if (key == "vib") field(op.vib, 1);
            else if (key == "eg") field(op.eg, 1);
            else if (key == "ksr") field(op.ksr, 1);
            else if (key == "mult") field(op.mult, 15);
            else if (key == "ksl") field(op.ksl, 3);
            else if (key == "tl") field(op.tl, 63);
            else if (key == "ar") field(op.ar, 15);
            else if (key == "dr") field(op.dr, 15);
            else if (key == "sl") field(op.sl, 15);
            else if (key == "rr") field(op.rr, 15);
            else if (key == "wave") field(op.wave, 3);
            else if (key == "20") {
                // The reverse of reg20: A1 gives am 1, vib 0, eg 1, ksr 0 and mult 1.
                const uint8_t v = raw();
                op.am = v >> 7;
                op.vib = v >> 6 & 1;
                op.eg = v >> 5 & 1;
                op.ksr = v >> 4 & 1;
                op.mult = v & 15;
            } else if (key == "40") {
                const uint8_t v = raw();
                op.ksl = v >> 6;
                op.tl = v & 63;
            } else if (key == "60") {
                const uint8_t v = raw();
                op.ar = v >> 4;
                op.dr = v & 15;
            } else if (key == "80") {
                const uint8_t v = raw();
                op.sl = v >> 4;
                op.rr = v & 15;
            } else if (key == "E0" || key == "e0") {
                const uint8_t v = raw();
                // The OPL2 has four waveforms; the upper bits select nothing.
                if (v > 3) fail("register E0 value " + value + " out of range 0..3 on an OPL2");
                op.wave = v;
            } else if (key.size() == 2 && std::isxdigit(static_cast<unsigned char>(key[0])) &&
                       std::isxdigit(static_cast<unsigned char>(key[1]))) {
                // A key that looks like a register number gets a message about registers instead
                // of the general one below.
                fail("register " + key + " out of range: an operator has registers 20, 40, 60, 80 and E0");
            } else {
                fail("unknown operator setting \"" + key + "\"");
            }
        }
    }

    uint8_t connection_word(const std::string& word) const {
        if (word == "fm") return 0;
        if (word == "additive") return 1;
        fail("connection is \"fm\" or \"additive\", not \"" + word + "\"");
    }

    // `count` includes the keyword itself, hence one less in the message.
    void expect_words(size_t count) const {
        if (words_.size() != count) fail(words_[0] + " takes " + std::to_string(count - 1) + " argument(s)");
    }

    // Lines of a block up to its "end".
    template <class Body>
    void block(const std::string& what, Body body) {
        // Remembered so that a missing "end" is reported where the block opens, not at the end of
        // the text.
        const int opened = line_number_;
        while (true) {
            if (!next_line()) {
                line_number_ = opened;
                fail(what + " has no \"end\"");
            }
            // Only the first word of a line closes the block, and it is tested before the body
            // runs, so no body ever sees an "end" line.
            if (words_[0] == "end") {
                expect_words(1);
                return;
            }
            body();
        }
    }

    // Instruments and kits share one set of names, because a part's "inst=" names either of them.
    void check_new_name(const std::string& name) const {
        if (result_.find_instrument(name) || result_.find_kit(name))
            fail("instrument \"" + name + "\" is defined twice");
    }

    void parse_instrument() {
        // Starts from the defaults of opl_operator, so the block needs to give only what differs.
        // Several "mod" or "car" lines add up on the same operator.
        instrument inst;
        inst.name = name_after_keyword();
        expect_words(2);
        check_new_name(inst.name);
        inst.line = line_number_;
        block("instrument " + inst.name, [&] {
            const std::string& key = words_[0];
            if (key == "mod") parse_operator(inst.mod, 1);
            else if (key == "car") parse_operator(inst.car, 1);
            else if (key == "feedback") inst.feedback = static_cast<uint8_t>(number(1, 0, 7, "feedback"));
            else if (key == "connection") {
                expect_words(2);
                inst.additive = connection_word(words_[1]);
            } else fail("unknown instrument setting \"" + key + "\"");
        });
        // Appended only after its "end", so a block that is refused leaves nothing behind.
        result_.instruments.push_back(inst);
    }

    void parse_kit() {
        drum_kit kit;
        kit.name = name_after_keyword();
        expect_words(2);
        check_new_name(kit.name);
        kit.line = line_number_;
        block("drums " + kit.name, [&] {
            const std::string& key = words_[0];
            if (key == "bd-mod") parse_operator(kit.bd_mod, 1);
            else if (key == "bd-car") parse_operator(kit.bd_car, 1);
            else if (key == "hh") parse_operator(kit.hh, 1);
            else if (key == "sd") parse_operator(kit.sd, 1);
            else if (key == "tom") parse_operator(kit.tom, 1);
            else if (key == "cy") parse_operator(kit.cy, 1);
            else if (key == "bd-feedback") kit.bd_feedback = static_cast<uint8_t>(number(1, 0, 7, "feedback"));
            else if (key == "bd-connection") {
                expect_words(2);
                kit.bd_additive = connection_word(words_[1]);
            } else if (key == "tune") {
                for (size_t i = 1; i < words_.size(); ++i) {
                    const std::string& word = words_[i];
                    const size_t eq = word.find('=');
                    const std::string which = word.substr(0, eq);
                    // Without "=", eq + 1 would wrap to 0 and the whole word would be read as a
                    // note; -1 stands in until the next line refuses the word.
                    const int note = eq == std::string::npos ? -1 : parse_note(word.substr(eq + 1));
                    if (eq == std::string::npos) fail("tune takes bd=NOTE sd=NOTE tom=NOTE");
                    if (note < 0) fail("bad note \"" + word.substr(eq + 1) + "\"");
                    if (which == "bd") kit.bd_note = note;
                    else if (which == "sd") kit.sd_note = note;
                    else if (which == "tom") kit.tom_note = note;
                    else fail("tune sets bd, sd or tom (the pitches of channels 6, 7 and 8), not \"" + which + "\"");
                }
            } else fail("unknown drum setting \"" + key + "\"");
        });
        result_.kits.push_back(kit);
    }

    // Keeps each melodic channel with one track, and channels 6 to 8 free of melodic tracks once a
    // rhythm track exists.
    void parse_track() {
        track t;
        t.name = name_after_keyword();
        t.line = line_number_;
        if (result_.find_track(t.name)) fail("track \"" + t.name + "\" is defined twice");
        if (words_.size() < 3) fail("track takes \"channel N\", \"channels N N ...\" or \"rhythm\"");
        if (words_[2] == "rhythm") {
            expect_words(3);
            t.rhythm = true;
            for (const track& other : result_.tracks)
                if (other.rhythm) fail("only one track can play the rhythm");
        } else if (words_[2] == "channel" || words_[2] == "channels") {
            if (words_.size() < 4) fail("track " + t.name + " names no channel");
            for (size_t i = 3; i < words_.size(); ++i) t.channels.push_back(to_int(words_[i], 0, 8, "channel"));
        } else {
            fail("track takes \"channel N\", \"channels N N ...\" or \"rhythm\"");
        }
        // The rhythm track may be declared before or after the melodic ones, so the clash over
        // channels 6 to 8 is tested both ways: new channels against an earlier rhythm track, and a
        // new rhythm track against earlier channels.
        for (const track& other : result_.tracks) {
            for (int c : t.channels) {
                for (int o : other.channels)
                    if (c == o) fail("channel " + std::to_string(c) + " already belongs to track " + other.name);
                if (other.rhythm && c >= 6) fail("channel " + std::to_string(c) + " plays the rhythm");
            }
            if (t.rhythm)
                for (int o : other.channels)
                    if (o >= 6)
                        fail("the rhythm needs channels 6 to 8, but track " + other.name + " has " + std::to_string(o));
        }
        // Compares each pair within the new track once; the loop above sees only the tracks
        // already stored.
        for (size_t i = 0; i < t.channels.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (t.channels[i] == t.channels[j]) fail("channel " + std::to_string(t.channels[i]) + " named twice");
        result_.tracks.push_back(t);
    }

    // One token of a pattern; appended `count` times.
    step parse_step(const std::string& token) const {
        // A new step is a hold by default, so "." returns it untouched.
        step s;
        if (token == ".") return s;
        if (token == "-") {
            s.kind = step_kind::release;
            return s;
        }
        // The case of the first letter decides between drums and notes.
        if (std::islower(static_cast<unsigned char>(token[0]))) {
            s.kind = step_kind::drums;
            for (char letter : token) {
                uint8_t bit = 0;
                switch (letter) {
                    case 'k': bit = drum_bd; break;
                    case 's': bit = drum_sd; break;
                    case 'h': bit = drum_hh; break;
                    case 't': bit = drum_tom; break;
                    case 'c': bit = drum_cy; break;
                    default: fail("bad drum \"" + token + "\": the drums are k s h t c");
                }
                // Letters combine into one mask: "kh" is 0x10 | 0x01 = 0x11. Their order is
                // irrelevant and a repeated letter changes nothing.
                s.drums |= bit;
            }
            return s;
        }
        std::string notes = token;
        s.kind = step_kind::note;
        if (notes[0] == '~') {
            s.kind = step_kind::legato;
            notes.erase(0, 1);
        }
        // Cuts the chord at each slash, lowest index first: "C4/E4/G4" gives 60, 64, 67, one note
        // per voice. A trailing slash or a lone "~" leaves an empty piece, which parse_note
        // refuses. A pattern does not know its track, so the number of voices is not compared with
        // any channels here.
        size_t from = 0;
        while (true) {
            const size_t slash = notes.find('/', from);
            const std::string one = notes.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            const int note = parse_note(one);
            if (note < 0) fail("bad note \"" + one + "\"");
            s.notes.push_back(note);
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        return s;
    }

    void parse_pattern() {
        pattern p;
        p.name = name_after_keyword();
        expect_words(2);
        if (p.name == "rest" || p.name == "hold") fail("\"" + p.name + "\" is a built-in pattern");
        if (result_.find_pattern(p.name)) fail("pattern \"" + p.name + "\" is defined twice");
        p.line = line_number_;
        // Line breaks inside the block carry no meaning; the steps of all its lines form one
        // sequence.
        block("pattern " + p.name, [&] {
            for (const std::string& word : words_) {
                std::string token = word;
                int count = 1;
                const size_t star = word.find('*');
                // The count repeats the whole step: "C4*4" strikes the note four times, whereas
                // "C4 .*3" strikes it once and holds it for three more steps.
                if (star != std::string::npos) {
                    token = word.substr(0, star);
                    count = to_int(word.substr(star + 1), 1, 256, "repeat count");
                }
                if (token.empty()) fail("empty step in \"" + word + "\"");
                const step s = parse_step(token);
                for (int i = 0; i < count; ++i) p.steps.push_back(s);
            }
        });
        if (p.steps.empty()) {
            // By now the current line is the "end", so the refusal is moved back to the line that
            // names the pattern.
            line_number_ = p.line;
            fail("pattern " + p.name + " has no steps");
        }
        result_.patterns.push_back(p);
    }

    // Takes the word apart from the right: "verse+12*2" loses "*2" first, then "+12", and leaves
    // "verse". The repeat must be cut off first, or it would end up in the transposition's number.
    pattern_use parse_use(const std::string& word) const {
        pattern_use use;
        std::string rest = word;
        const size_t star = rest.find('*');
        if (star != std::string::npos) {
            use.repeat = to_int(rest.substr(star + 1), 1, 1000, "repeat count");
            rest = rest.substr(0, star);
        }
        // The first sign ends the name, so a pattern meant for use in sections cannot have "+" or
        // "-" in its own name.
        const size_t sign = rest.find_first_of("+-");
        if (sign != std::string::npos) {
            // The number after the sign must itself be 0 to 48, so a doubled sign such as "+-5" is
            // refused; the direction is applied afterwards.
            use.transpose = to_int(rest.substr(sign + 1), 0, 48, "transposition");
            if (rest[sign] == '-') use.transpose = -use.transpose;
            rest = rest.substr(0, sign);
        }
        if (rest.empty()) fail("pattern use \"" + word + "\" names no pattern");
        use.name = rest;
        return use;
    }

    void parse_section() {
        section sec;
        sec.name = name_after_keyword();
        sec.line = line_number_;
        // The settings come in pairs after the name; reading the value advances i, so the loop's
        // own step lands on the next key.
        for (size_t i = 2; i < words_.size(); ++i) {
            if (i + 1 >= words_.size()) fail("section setting \"" + words_[i] + "\" has no value");
            const std::string& key = words_[i];
            const std::string& value = words_[++i];
            if (key == "scene") sec.scene = to_int(value, 0, 8, "scene");
            else if (key == "bars") sec.bars = to_int(value, 1, 256, "bars");
            else if (key == "swing") sec.swing = to_int(value, 0, 500, "swing");
            else fail("unknown section setting \"" + key + "\"");
        }
        // to_int accepts no fewer than 1 bar, so 0 can only mean that "bars" was not given.
        if (sec.bars == 0) fail("section " + sec.name + " needs \"bars N\"");
        block("section " + sec.name, [&] {
            track_part part;
            part.track = words_[0];
            part.line = line_number_;
            size_t i = 1;
            // The settings run up to a ":" that stands as a word of its own. In "lead inst=organ
            // vol=10..20 : verse*2" the pattern uses begin after it.
            for (; i < words_.size() && words_[i] != ":"; ++i) {
                const std::string& word = words_[i];
                // rfind with position 0 looks only at the start of the word, which makes it a
                // prefix test.
                if (word.rfind("inst=", 0) == 0) {
                    part.instrument = word.substr(5);
                } else if (word.rfind("vol=", 0) == 0) {
                    const std::string range = word.substr(4);
                    const size_t dots = range.find("..");
                    // "10..20" ramps from 10 to 20; without dots, substr takes the whole text and
                    // both ends get the same value.
                    part.attenuation_from = to_int(range.substr(0, dots), 0, 63, "attenuation");
                    part.attenuation_to = dots == std::string::npos
                                              ? part.attenuation_from
                                              : to_int(range.substr(dots + 2), 0, 63, "attenuation");
                } else {
                    fail("unknown part setting \"" + word + "\" (a \":\" goes before the patterns)");
                }
            }
            if (i == words_.size()) fail("part of track " + part.track + " has no \":\" before its patterns");
            // The first ++i steps over the ":" itself.
            for (++i; i < words_.size(); ++i) part.uses.push_back(parse_use(words_[i]));
            sec.parts.push_back(part);
        });
        // When block() returns, the current line is the section's "end".
        sec.end_line = line_number_;
        result_.sections.push_back(sec);
    }

    std::string file_;
    std::vector<std::string> lines_;
    // Zero-based index of the next line to read, so it equals the number of the line just read.
    size_t next_index_ = 0;
    // One-based number of the line that refusals name; 0 until the first line is read.
    int line_number_ = 0;
    std::vector<std::string> words_;
    score result_;
};

}  // namespace

score parse_score(const std::string& text, const std::string& file) { return parser(text, file).run(); }
