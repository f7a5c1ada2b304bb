#pragma once
// The score: instruments (OPL2 patches), a drum kit for the chip's rhythm
// mode, tracks bound to channels, patterns of sixteenth-note steps and one
// section per scene of the show. Parsed from the text format described at
// the top of score.txt.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A refusal, naming the place in the score: "file:line: message".
class score_error : public std::runtime_error {
public:
    score_error(const std::string& file, int line, const std::string& message);
};

// One operator: the bits of registers 0x20, 0x40, 0x60, 0x80 and 0xE0.
struct opl_operator {
    uint8_t am = 0, vib = 0, eg = 1, ksr = 0, mult = 1;  // 0x20
    uint8_t ksl = 0, tl = 63;                            // 0x40
    uint8_t ar = 15, dr = 0;                             // 0x60
    uint8_t sl = 0, rr = 15;                             // 0x80
    uint8_t wave = 0;                                    // 0xE0
};

uint8_t reg20(const opl_operator& op);
uint8_t reg40(const opl_operator& op, int extra_attenuation);
uint8_t reg60(const opl_operator& op);
uint8_t reg80(const opl_operator& op);
uint8_t regE0(const opl_operator& op);

struct instrument {
    std::string name;
    opl_operator mod, car;
    uint8_t feedback = 0;  // 0..7
    uint8_t additive = 0;  // connection bit: 1 = both operators heard
    int line = 0;
};

// The five rhythm-mode voices and the pitches of channels 6, 7 and 8.
struct drum_kit {
    std::string name;
    opl_operator bd_mod, bd_car, hh, sd, tom, cy;
    uint8_t bd_feedback = 0, bd_additive = 0;
    int bd_note = 36, sd_note = 55, tom_note = 48;  // MIDI notes of channels 6, 7, 8
    int line = 0;
};

// Drum bits of register 0xBD.
enum drum_bit : uint8_t { drum_hh = 0x01, drum_cy = 0x02, drum_tom = 0x04, drum_sd = 0x08, drum_bd = 0x10 };

struct track {
    std::string name;
    bool rhythm = false;        // plays the drum kit through register 0xBD
    std::vector<int> channels;  // melodic channels, one per chord voice
    int line = 0;
};

enum class step_kind : uint8_t {
    hold,     // "." : whatever sounds goes on
    release,  // "-" : key-off
    note,     // a note or chord, struck
    legato,   // "~" before a note: new pitch without a new attack
    drums,    // letters k s h t c
};

struct step {
    step_kind kind = step_kind::hold;
    std::vector<int> notes;  // MIDI note numbers, one per voice
    uint8_t drums = 0;
};

struct pattern {
    std::string name;
    std::vector<step> steps;
    int line = 0;
};

struct pattern_use {
    std::string name;
    int transpose = 0;
    int repeat = 1;
};

struct track_part {
    std::string track;
    std::string instrument;    // an instrument, or the drum kit for the rhythm track
    int attenuation_from = 0;  // added to the heard operators' levels, ramped over the section
    int attenuation_to = 0;
    std::vector<pattern_use> uses;
    int line = 0;
};

struct section {
    std::string name;
    int scene = 0;
    int bars = 0;
    int swing = 0;  // ticks per 1000 of a step by which odd sixteenths are late
    std::vector<track_part> parts;
    int line = 0;
    int end_line = 0;
};

struct score {
    std::string file;
    int steps_per_bar = 16;
    int master_attenuation = 0;  // added to every heard operator
    uint8_t rhythm_depth = 0;    // bits 7 (AM depth) and 6 (vibrato depth) of 0xBD
    std::vector<instrument> instruments;
    std::vector<drum_kit> kits;
    std::vector<track> tracks;
    std::vector<pattern> patterns;
    std::vector<section> sections;
    int last_line = 0;

    const instrument* find_instrument(const std::string& name) const;
    const drum_kit* find_kit(const std::string& name) const;
    const track* find_track(const std::string& name) const;
    const pattern* find_pattern(const std::string& name) const;
};

// Parses `text`; `file` names it in refusals. Throws score_error.
score parse_score(const std::string& text, const std::string& file);

// MIDI note number of "C4", "F#3", "Bb2" (C4 = 60), or -1 when the text is
// no note of octaves 0..7.
int parse_note(const std::string& text);
