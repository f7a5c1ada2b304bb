#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "compose.h"
#include "music_files.h"
#include "opl_regs.h"
#include "played_music.h"
#include "score.h"
#include "show_timeline.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string temp_path(const std::string& name) {
    return testing::TempDir() + "compose_" + std::to_string(::getpid()) + "_" + name;
}

std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = temp_path(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// An IMF type 1 file as players that go by its length word read it: the
// song's records without the tag footer.
std::vector<uint8_t> imf_song(const std::vector<uint8_t>& file) {
    if (file.size() < 2) return file;
    const size_t length = file[0] | file[1] << 8;
    return std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(std::min(file.size(), 2 + length)));
}

std::vector<played_write> play_bytes(const std::string& name, const std::vector<uint8_t>& bytes, int32_t ticks) {
    const std::string path = write_temp(name, bytes);
    auto writes = play_music_file(path, ticks);
    std::remove(path.c_str());
    return writes;
}

// The sounding writes: a key-on bit of 0xB0..0xB8 or a drum bit of 0xBD
// that goes from 0 to 1.
std::vector<int32_t> sounding_ticks(const std::vector<played_write>& writes) {
    std::array<uint8_t, 256> regs{};
    std::vector<int32_t> out;
    for (const played_write& w : writes) {
        const uint8_t before = regs[w.reg];
        regs[w.reg] = w.value;
        if (w.reg >= 0xB0 && w.reg <= 0xB8 && !(before & 0x20) && (w.value & 0x20)) out.push_back(w.tick);
        if (w.reg == 0xBD && (~before & w.value & 0x1F)) out.push_back(w.tick);
    }
    return out;
}

// ---------------------------------------------------------------- fixtures

const char* const fixture_head = R"(steps-per-bar 16
instrument sine
  mod mult=1 tl=63 ar=15 dr=0 sl=0 rr=15 eg=1
  car mult=1 tl=0 ar=15 dr=0 sl=0 rr=15 eg=1
  connection fm
end
instrument other
  mod mult=2 tl=30 ar=15 dr=2 sl=2 rr=8 eg=1
  car mult=1 tl=4 ar=15 dr=2 sl=2 rr=8 eg=1
  feedback 3
end
drums kit
  bd-car tl=4 ar=15 dr=6 sl=15 rr=6 eg=0
  sd tl=6 ar=15 dr=7 sl=15 rr=7 eg=0
  hh tl=8 ar=15 dr=9 sl=15 rr=9 eg=0
end
track bass channel 0
track chord channels 1 2 3
track drums rhythm
pattern one
  A4 .*15
end
pattern low
  A1 . A1 . A1 . A1 . A1 . A1 . A1 . A1 .
end
pattern triad
  A3/C4/E4 .*15
end
pattern beat
  k . h . s . h . k . h . s . h .
end
)";

// The show's scenes in order, each a section of `bars` bars with `parts`
// (keyed by position in the show) and a short bass line where nothing is given.
std::string fixture_score(const std::map<int, std::string>& parts, int bars = 1, const std::string& extra = "",
                          bool fill = true) {
    static const int scenes[9] = {2, 0, 1, 3, 4, 5, 8, 6, 7};
    std::string text = fixture_head + extra;
    for (int i = 0; i < 9; ++i) {
        text += "section s" + std::to_string(i) + " scene " + std::to_string(scenes[i]) + " bars " +
                std::to_string(bars) + "\n";
        auto it = parts.find(i);
        if (it != parts.end()) text += it->second;
        else if (fill) text += "  bass inst=sine : low\n";
        text += "end\n";
    }
    return text;
}

int line_of(const std::string& text, const std::string& needle) {
    const size_t at = text.find(needle);
    if (at == std::string::npos) return -1;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

std::string refusal(const std::string& text) {
    try {
        compose_music(text, "bad.txt");
    } catch (const score_error& e) {
        return e.what();
    }
    return "";
}

// ---------------------------------------------------------------- the shipped score

class shipped_music : public testing::Test {
protected:
    static void SetUpTestSuite() {
        music_ = new composition(compose_music(read_text(COMPOSE_SCORE), COMPOSE_SCORE));
        const int32_t imf_ticks = music_->imf_timeline.end_tick + 2000;
        const int32_t dro_ticks = music_->dro_timeline.end_tick + 3000;
        imf_played_ = new std::vector<played_write>(play_bytes("music.dat", imf_song(music_->imf), imf_ticks));
        dro_played_ = new std::vector<played_write>(play_bytes("music.dro", music_->dro, dro_ticks));
    }
    static void TearDownTestSuite() {
        delete music_;
        delete imf_played_;
        delete dro_played_;
    }
    static composition* music_;
    static std::vector<played_write>* imf_played_;
    static std::vector<played_write>* dro_played_;
};
composition* shipped_music::music_ = nullptr;
std::vector<played_write>* shipped_music::imf_played_ = nullptr;
std::vector<played_write>* shipped_music::dro_played_ = nullptr;

TEST_F(shipped_music, regenerating_gives_the_bytes_the_build_wrote) {
    const composition again = compose_music(read_text(COMPOSE_SCORE), COMPOSE_SCORE);
    EXPECT_EQ(again.imf, music_->imf);
    EXPECT_EQ(again.dro, music_->dro);
    EXPECT_EQ(read_bytes(std::string(COMPOSE_DATA_DIR) + "/music.dat"), music_->imf);
    EXPECT_EQ(read_bytes(std::string(COMPOSE_DATA_DIR) + "/music.dro"), music_->dro);
}

TEST_F(shipped_music, imf_length_word_counts_the_song_data_and_the_tag_footer_follows) {
    const std::vector<uint8_t>& imf = music_->imf;
    ASSERT_GE(imf.size(), 6u);
    const size_t length = imf[0] | imf[1] << 8;
    EXPECT_EQ(length, 4 * music_->imf_writes.size());
    // A first byte pair of 00 00 would make the show read the file as type 0.
    EXPECT_FALSE(imf[0] == 0 && imf[1] == 0);
    ASSERT_GT(imf.size(), 2 + length);
    // 0x1A, then title, composer and remarks, each ended by a NUL, and nothing after.
    const std::string footer(imf.begin() + 2 + static_cast<long>(length), imf.end());
    ASSERT_EQ(footer[0], '\x1A');
    std::vector<std::string> tags;
    for (size_t at = 1; at < footer.size();) {
        const size_t nul = footer.find('\0', at);
        ASSERT_NE(nul, std::string::npos) << "tag " << tags.size() << " has no NUL";
        tags.push_back(footer.substr(at, nul - at));
        at = nul + 1;
    }
    ASSERT_EQ(tags.size(), 3u);
    for (const std::string& tag : tags) {
        EXPECT_FALSE(tag.empty());
        for (char c : tag) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "tag \"" << tag << "\" is not plain text";
    }
}

// The show reads IMF records up to the end of the file, footer and all: the
// footer must come after the show has ended.
TEST_F(shipped_music, the_show_never_reaches_the_imf_footer) {
    const int32_t end = music_->imf_timeline.end_tick;
    const auto whole = play_bytes("music.dat", music_->imf, end);
    const auto song = play_bytes("music.dat", imf_song(music_->imf), end);
    ASSERT_FALSE(song.empty());
    ASSERT_EQ(whole.size(), song.size());
    for (size_t i = 0; i < song.size(); ++i) {
        ASSERT_EQ(whole[i].tick, song[i].tick) << "write " << i;
        ASSERT_EQ(whole[i].reg, song[i].reg) << "write " << i;
        ASSERT_EQ(whole[i].value, song[i].value) << "write " << i;
    }
    // Past the end, the footer's first record writes a register the chip does not have.
    const size_t song_writes = music_->imf_writes.size();
    const auto after = play_bytes("music.dat", music_->imf, end + 5000);
    ASSERT_GT(after.size(), song_writes);
    EXPECT_GT(after[song_writes].tick, end);
    EXPECT_EQ(after[song_writes].reg, 0x1A);
    EXPECT_FALSE(is_opl2_register(0x1A));
}

TEST_F(shipped_music, dro_header_is_plain_dro_2_0) {
    const std::vector<uint8_t>& dro = music_->dro;
    ASSERT_GE(dro.size(), 26u);
    EXPECT_EQ(std::string(dro.begin(), dro.begin() + 8), "DBRAWOPL");
    EXPECT_EQ(std::vector<uint8_t>(dro.begin() + 8, dro.begin() + 12), (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(dro[20], 0) << "hardware type OPL2";
    EXPECT_EQ(dro[21], 0) << "format";
    EXPECT_EQ(dro[22], 0) << "compression";
    const uint8_t short_code = dro[23], long_code = dro[24], map_length = dro[25];
    EXPECT_NE(short_code, long_code);
    EXPECT_GE(short_code, map_length);
    EXPECT_GE(long_code, map_length);
    const size_t data = 26u + map_length;
    ASSERT_EQ((dro.size() - data) % 2, 0u);
    const uint32_t pairs = dro[12] | dro[13] << 8 | dro[14] << 16 | static_cast<uint32_t>(dro[15]) << 24;
    EXPECT_EQ(pairs, (dro.size() - data) / 2);
    const uint32_t ms = dro[16] | dro[17] << 8 | dro[18] << 16 | static_cast<uint32_t>(dro[19]) << 24;
    EXPECT_GT(ms, static_cast<uint32_t>(music_->dro_timeline.end_tick));
    // The code map: each register once, ascending, all of them the chip's.
    for (size_t i = 26; i < data; ++i) {
        EXPECT_TRUE(is_opl2_register(dro[i]) || dro[i] == 0) << std::hex << int(dro[i]);
        if (i > 26) {
            EXPECT_LT(dro[i - 1], dro[i]);
        }
    }
}

TEST_F(shipped_music, both_renderings_play_the_same_writes_in_the_same_order) {
    const auto& imf = *imf_played_;
    const auto& dro = *dro_played_;
    ASSERT_FALSE(imf.empty());
    ASSERT_EQ(imf.size(), dro.size());
    for (size_t i = 0; i < imf.size(); ++i) {
        ASSERT_EQ(imf[i].reg, dro[i].reg) << "write " << i;
        ASSERT_EQ(imf[i].value, dro[i].value) << "write " << i;
    }
    // And each on the tick the tool laid it on.
    ASSERT_EQ(imf.size(), music_->imf_writes.size());
    for (size_t i = 0; i < imf.size(); ++i) {
        ASSERT_EQ(imf[i].tick, music_->imf_writes[i].tick) << "IMF write " << i;
        ASSERT_EQ(dro[i].tick, music_->dro_writes[i].tick) << "DRO write " << i;
    }
}

TEST_F(shipped_music, ends_after_the_last_scene_with_every_note_released) {
    for (const auto* played : {imf_played_, dro_played_}) {
        const show_timeline& timeline = played == imf_played_ ? music_->imf_timeline : music_->dro_timeline;
        std::array<int, 256> regs;
        regs.fill(-1);
        for (const played_write& w : *played) regs[w.reg] = w.value;
        for (int c = 0; c < 9; ++c) {
            ASSERT_GE(regs[0xB0 + c], 0) << "channel " << c << " was never released";
            EXPECT_EQ(regs[0xB0 + c] & 0x20, 0) << "channel " << c << " still keyed on";
        }
        EXPECT_EQ(regs[0xBD] & 0x1F, 0) << "a drum still keyed on";
        EXPECT_GT(played->back().tick, timeline.end_tick);
        // The music plays right up to the end: something is keyed on during
        // the last scene's final second.
        const std::vector<int32_t> onsets = sounding_ticks(*played);
        EXPECT_LT(onsets.back(), timeline.end_tick);
        int32_t last_key_off = 0;
        for (const played_write& w : *played)
            if (w.reg >= 0xB0 && w.reg <= 0xB8 && !(w.value & 0x20) && w.tick < timeline.end_tick)
                last_key_off = w.tick;
        EXPECT_LT(last_key_off, timeline.end_tick - timeline.rate) << "notes stop before the end";
    }
}

TEST_F(shipped_music, every_section_strikes_on_its_scene_boundary) {
    const std::vector<int32_t> imf_onsets = sounding_ticks(*imf_played_);
    const std::vector<int32_t> dro_onsets = sounding_ticks(*dro_played_);
    // The first scene starts the tick clock: its set-up fills the first ticks.
    for (size_t i = 1; i < music_->imf_spans.size(); ++i) {
        const int32_t imf_at = music_->imf_spans[i].start;
        const int32_t dro_at = music_->dro_spans[i].start;
        EXPECT_TRUE(std::binary_search(imf_onsets.begin(), imf_onsets.end(), imf_at))
            << "IMF section " << i << " at " << imf_at;
        EXPECT_TRUE(std::binary_search(dro_onsets.begin(), dro_onsets.end(), dro_at))
            << "DRO section " << i << " at " << dro_at;
        EXPECT_EQ(imf_at, music_->imf_timeline.scenes[i].entered);
        EXPECT_EQ(dro_at, music_->dro_timeline.scenes[i].entered);
    }
}

// ---------------------------------------------------------------- listening

double db(double rms) { return 20.0 * std::log10(std::max(rms, 1e-9) / 32768.0); }

// The listening tests go through the whole soundtrack; the tests' code is
// unoptimised, so their loops read the samples through a plain pointer.

// RMS of each half second.
std::vector<double> half_second_levels(const std::vector<int16_t>& samples) {
    const size_t window = 49716 / 2;
    const int16_t* const s = samples.data();
    std::vector<double> out;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i) sum += static_cast<double>(s[i]) * s[i];
        out.push_back(db(std::sqrt(sum / window)));
    }
    return out;
}

int peak_of(const std::vector<int16_t>& samples) {
    const int16_t* const s = samples.data();
    int peak = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int v = s[i] < 0 ? -s[i] : s[i];
        if (v > peak) peak = v;
    }
    return peak;
}

double mean_level(const std::vector<double>& levels, double from_s, double to_s) {
    const size_t a = static_cast<size_t>(from_s * 2), b = std::min(levels.size(), static_cast<size_t>(to_s * 2));
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += std::pow(10.0, levels[i] / 10.0);
    return 10.0 * std::log10(sum / static_cast<double>(b - a));
}

TEST_F(shipped_music, sounds_clean_full_and_shaped_to_the_show) {
    // The Satoh core clips at half scale, the lowest ceiling of the show's cores.
    const double seconds = music_->imf_timeline.end_tick / 560.0 + 2.0;
    const std::vector<int16_t> samples = render_writes(*imf_played_, 560, seconds, "satoh");
    ASSERT_FALSE(samples.empty());
    const int peak = peak_of(samples);
    EXPECT_LT(peak, 16383) << "clipped";
    EXPECT_GT(peak, 4000) << "hardly audible";

    const std::vector<double> levels = half_second_levels(samples);
    const double end_s = music_->imf_timeline.end_tick / 560.0;
    int quiet_run = 0, longest_quiet = 0;
    for (size_t i = 1; i < static_cast<size_t>(end_s * 2); ++i) {
        quiet_run = levels[i] < -50.0 ? quiet_run + 1 : 0;
        longest_quiet = std::max(longest_quiet, quiet_run);
    }
    EXPECT_LE(longest_quiet, 4) << "a silence of more than two seconds";

    auto section_level = [&](size_t i) {
        return mean_level(levels, music_->imf_spans[i].start / 560.0, music_->imf_spans[i].end / 560.0);
    };
    // The tunnel builds up from quiet; the logo's full theme is well above it.
    const double tunnel_start = music_->imf_spans[0].start / 560.0, tunnel_end = music_->imf_spans[0].end / 560.0;
    const double quarter = (tunnel_end - tunnel_start) / 4;
    EXPECT_LT(mean_level(levels, tunnel_start, tunnel_start + quarter) + 8.0,
              mean_level(levels, tunnel_end - quarter, tunnel_end));
    EXPECT_LT(section_level(0) + 6.0, section_level(2));
    // Sea and sky float below the city's groove around them.
    EXPECT_LT(section_level(4) + 3.0, section_level(3));
    // The model show is the big section.
    for (size_t i = 0; i < music_->imf_spans.size(); ++i)
        if (i != 7) {
            EXPECT_LE(section_level(i), section_level(7) + 0.5) << "section " << i;
        }
}

TEST_F(shipped_music, dro_twin_sounds_like_the_imf_in_every_section) {
    const std::vector<double> imf =
        half_second_levels(render_writes(*imf_played_, 560, music_->imf_timeline.end_tick / 560.0, "satoh"));
    const std::vector<int16_t> dro_samples =
        render_writes(*dro_played_, 1000, music_->dro_timeline.end_tick / 1000.0 + 1.0, "satoh");
    const int peak = peak_of(dro_samples);
    EXPECT_LT(peak, 16383) << "clipped";
    const std::vector<double> dro = half_second_levels(dro_samples);
    for (size_t i = 0; i < music_->imf_spans.size(); ++i) {
        const double a = mean_level(imf, music_->imf_spans[i].start / 560.0, music_->imf_spans[i].end / 560.0);
        const double b = mean_level(dro, music_->dro_spans[i].start / 1000.0, music_->dro_spans[i].end / 1000.0);
        // The DRO show runs 1.8 times as fast while the chip's envelopes
        // keep their speed, so its notes decay less: a little louder.
        EXPECT_NEAR(a, b, 3.0) << "section " << i;
    }
}

// ---------------------------------------------------------------- the timeline

struct scene_rule {
    int scene, shift, passes_above;
};
const scene_rule show_order[] = {{2, 4, 1000}, {0, 5, 950}, {1, 5, 550},  {3, 4, 1400}, {4, 4, 900},
                                 {5, 3, 1600}, {8, 4, 700}, {6, 3, 3900}, {7, 4, 1500}};

class timeline_at : public testing::TestWithParam<int32_t> {};

TEST_P(timeline_at, follows_the_scene_order_and_its_end_tests) {
    const int32_t rate = GetParam();
    const show_timeline t = compute_show_timeline(rate);
    ASSERT_EQ(t.scenes.size(), 9u);
    const int32_t frame = rate * 800 * 449 / 25175000 + 1;
    int32_t previous_end = 0;
    for (size_t i = 0; i < 9; ++i) {
        const scene_rule& r = show_order[i];
        const scene_span& s = t.scenes[i];
        EXPECT_EQ(s.scene, r.scene);
        EXPECT_EQ(s.entered, previous_end);
        // Scene time passes its test between above x 2^s and (above + 1) x 2^s
        // ticks after the start; the hand-over adds up to three frames.
        const int32_t unit = 1 << r.shift;
        EXPECT_GT(s.end - s.start, r.passes_above * unit) << "scene " << r.scene;
        EXPECT_LE(s.end - s.start, (r.passes_above + 1) * unit + 3 * frame) << "scene " << r.scene;
        EXPECT_LE(s.start - s.entered, frame);
        previous_end = s.end;
    }
    EXPECT_EQ(t.end_tick, t.scenes.back().end);
    // About 322 s with IMF music and 180 s with DRO music.
    const double seconds = static_cast<double>(t.end_tick) / rate;
    EXPECT_NEAR(seconds, rate == 560 ? 321.7 : 180.2, 0.5);
}

INSTANTIATE_TEST_SUITE_P(rates, timeline_at, testing::Values(560, 1000),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param) + "_hz";
                         });

// ---------------------------------------------------------------- fixtures

TEST(compose_pitch, notes_sound_at_their_frequencies) {
    struct case_ {
        const char* note;
        double hz;
    };
    for (const case_& c : {case_{"A4", 440.0}, case_{"C2", 65.406}, case_{"E6", 1318.5}, case_{"F#3", 184.997}}) {
        const std::string pattern = std::string("pattern probe\n  ") + c.note + " .*15\nend\n";
        const composition music =
            compose_music(fixture_score({{0, "  bass inst=sine : probe\n"}}, 1, pattern, false), "p.txt");
        const auto played = play_bytes("pitch.dat", music.imf, music.imf_spans[0].end);
        const auto samples = render_writes(played, 560, music.imf_spans[0].end / 560.0, "satoh");
        // Zero crossings upwards over the settled middle of the note.
        const size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
        size_t first = 0, last = 0, crossings = 0;
        for (size_t i = from + 1; i < to; ++i) {
            if (samples[i - 1] < 0 && samples[i] >= 0) {
                if (!crossings) first = i;
                last = i;
                ++crossings;
            }
        }
        ASSERT_GT(crossings, 10u) << c.note;
        const double hz = (crossings - 1) * 49716.0 / static_cast<double>(last - first);
        EXPECT_NEAR(hz, c.hz, c.hz * 0.004) << c.note;
    }
}

TEST(compose_schedule, a_crowded_downbeat_is_set_up_before_it_and_struck_on_it) {
    // Section 3 starts with a chord, the bass and the drums together, after
    // an instrument change on every channel.
    const std::string text = fixture_score({{2, "  bass inst=sine : low\n  chord inst=sine : triad\n"},
                                            {3,
                                             "  bass inst=other : low\n  chord inst=other : triad\n"
                                             "  drums inst=kit : beat\n"}});
    const composition music = compose_music(text, "f.txt");
    const auto played = play_bytes("crowd.dat", music.imf, music.imf_timeline.end_tick + 100);
    const int32_t boundary = music.imf_spans[3].start;
    const std::vector<int32_t> onsets = sounding_ticks(played);
    std::vector<int32_t> near;
    for (int32_t t : onsets)
        if (t > boundary - 40 && t < boundary + 40) near.push_back(t);
    // Bass, three chord voices and the drums: five strikes, one on the boundary, the rest just before.
    ASSERT_EQ(near.size(), 5u);
    EXPECT_EQ(near.back(), boundary);
    EXPECT_GE(near.front(), boundary - 4);
    // On each channel: released, then its new patch and pitch, then keyed on.
    for (int c = 0; c < 4; ++c) {
        std::vector<played_write> lane;
        for (const played_write& w : played) {
            const bool mine = w.reg == 0xA0 + c || w.reg == 0xB0 + c || w.reg == 0xC0 + c;
            if (mine && w.tick > boundary - 200 && w.tick <= boundary) lane.push_back(w);
        }
        ASSERT_GE(lane.size(), 3u) << "channel " << c;
        EXPECT_EQ(lane.front().reg, 0xB0 + c);
        EXPECT_EQ(lane.front().value & 0x20, 0) << "released first";
        EXPECT_EQ(lane.back().reg, 0xB0 + c);
        EXPECT_NE(lane.back().value & 0x20, 0) << "keyed on last";
    }
}

TEST(compose_schedule, a_wait_longer_than_a_record_is_split_and_loses_nothing) {
    // Music in the first and the last scene only: more than 65535 ticks between.
    std::map<int, std::string> parts;
    parts[0] = "  bass inst=sine : low\n";
    parts[8] = "  bass inst=sine : low\n";
    const composition music = compose_music(fixture_score(parts, 1, "", false), "w.txt");
    EXPECT_GE(music.stats.fillers, 1);
    const auto imf = play_bytes("wait.dat", music.imf, music.imf_timeline.end_tick + 100);
    const auto dro = play_bytes("wait.dro", music.dro, music.dro_timeline.end_tick + 100);
    const std::vector<int32_t> imf_onsets = sounding_ticks(imf);
    const std::vector<int32_t> dro_onsets = sounding_ticks(dro);
    EXPECT_TRUE(std::binary_search(imf_onsets.begin(), imf_onsets.end(), music.imf_spans[8].start));
    EXPECT_TRUE(std::binary_search(dro_onsets.begin(), dro_onsets.end(), music.dro_spans[8].start));
    ASSERT_EQ(imf.size(), dro.size());
    for (size_t i = 1; i < imf.size(); ++i) EXPECT_LE(imf[i].tick - imf[i - 1].tick, 65535);
}

// ---------------------------------------------------------------- the encoders

class dro_gap : public testing::TestWithParam<int32_t> {};

TEST_P(dro_gap, every_write_lands_on_its_tick) {
    // A burst of writes on consecutive ticks, then the gap, then more.
    const int32_t gap = GetParam();
    std::vector<timed_write> writes;
    int32_t t = 1;
    for (int i = 0; i < 6; ++i) writes.push_back({t++, static_cast<uint8_t>(0x20 + i), static_cast<uint8_t>(i)});
    t += gap - 1;
    for (int i = 0; i < 3; ++i) {
        writes.push_back({t, static_cast<uint8_t>(0xA0 + i), 0x44});
        t += gap;
    }
    for (const bool dro : {false, true}) {
        const std::vector<uint8_t> bytes = dro ? encode_dro2(writes, 300) : imf_song(encode_imf1(writes, 300, {}));
        const auto played = play_bytes(dro ? "gap.dro" : "gap.dat", bytes, t + 1000);
        ASSERT_EQ(played.size(), writes.size()) << (dro ? "DRO" : "IMF");
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(played[i].tick, writes[i].tick) << (dro ? "DRO" : "IMF") << " write " << i;
            EXPECT_EQ(played[i].reg, writes[i].reg);
            EXPECT_EQ(played[i].value, writes[i].value);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(gaps, dro_gap, testing::Values(1, 2, 3, 256, 257, 258, 512, 513, 65280, 65535),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param) + "_ticks";
                         });

TEST(compose_encoders, refuse_writes_that_no_file_can_hold) {
    std::vector<timed_write> many(imf_max_records + 1);
    for (size_t i = 0; i < many.size(); ++i) many[i].tick = static_cast<int32_t>(i) + 1;
    EXPECT_THROW(encode_imf1(many, 0, {}), music_file_error);
    EXPECT_THROW(encode_imf1({{2, 0x20, 1}}, 0, {}), music_file_error) << "the player's first write is on tick 1";
    EXPECT_THROW(encode_dro2({{1, 0x20, 1}, {1, 0x21, 1}}, 0), music_file_error) << "one write per tick";
    EXPECT_THROW(encode_imf1({{1, 0x20, 1}, {65538, 0x21, 1}}, 0, {}), music_file_error);
    EXPECT_THROW(encode_imf1({{1, 0x20, 1}}, 0, {"a", std::string("b\0c", 3), "d"}), music_file_error)
        << "a NUL inside a tag would end it early";
}

// ---------------------------------------------------------------- refusals

struct refusal_case {
    const char* name;
    std::string text;
    std::string at;       // text of the line the refusal names
    std::string message;  // part of the message
};
void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

std::vector<refusal_case> refusal_cases() {
    const std::string head = fixture_head;
    auto with_part = [](int section, const std::string& part) { return fixture_score({{section, part}}); };
    std::vector<refusal_case> cases;
    cases.push_back({"unknown_instrument", with_part(2, "  bass inst=tuba : low\n"), "  bass inst=tuba",
                     "unknown instrument \"tuba\""});
    cases.push_back(
        {"bad_note_name", fixture_score({}, 1, "pattern p\n  A4 H4 .\nend\n"), "  A4 H4", "bad note \"H4\""});
    cases.push_back(
        {"note_above_the_chip", fixture_score({}, 1, "pattern p\n  C8 .\nend\n"), "  C8 .", "bad note \"C8\""});
    cases.push_back({"transposed_out_of_range", with_part(1, "  bass inst=sine : low-30\n"),
                     "  bass inst=sine : low-30", "leaves octaves"});
    cases.push_back({"operator_register_out_of_range", fixture_score({}, 1, "instrument x\n  mod 30=01\nend\n"),
                     "  mod 30=01", "register 30 out of range"});
    cases.push_back({"register_value_out_of_range", fixture_score({}, 1, "instrument x\n  car E0=07\nend\n"),
                     "  car E0=07", "out of range 0..3"});
    cases.push_back({"field_out_of_range", fixture_score({}, 1, "instrument x\n  car mult=16\nend\n"), "  car mult=16",
                     "mult 16 out of range"});
    cases.push_back({"unknown_pattern", with_part(4, "  bass inst=sine : nothing\n"), "  bass inst=sine : nothing",
                     "unknown pattern \"nothing\""});
    cases.push_back({"part_longer_than_section", with_part(5, "  bass inst=sine : low low\n"),
                     "  bass inst=sine : low low", "plays 32 steps, but the section has 16"});
    cases.push_back({"chord_wider_than_track", with_part(0, "  bass inst=sine : triad\n"), "  bass inst=sine : triad",
                     "chord of 3 notes"});
    cases.push_back({"drums_on_a_melodic_track", with_part(0, "  bass inst=sine : beat\n"), "  bass inst=sine : beat",
                     "has drums"});
    cases.push_back(
        {"unknown_track", with_part(0, "  horn inst=sine : low\n"), "  horn inst=sine", "unknown track \"horn\""});
    cases.push_back({"channel_taken_by_the_rhythm", fixture_score({}, 1, "track high channel 7\n"),
                     "track high channel 7", "plays the rhythm"});
    {
        std::string text = fixture_score({});
        const size_t at = text.find("section s0 scene 2");
        text.replace(at, std::string("section s0 scene 2").size(), "section s0 scene 0");
        cases.push_back({"section_out_of_show_order", text, "section s0 scene 0", "the show plays scene 2 here"});
    }
    {
        std::string text = fixture_score({});
        text = text.substr(0, text.find("section s8"));
        cases.push_back({"missing_last_scene", text + "# end\n", "# end", "no section for scene 7"});
    }
    cases.push_back({"block_without_end", head + "pattern open\n  A4 .\n", "pattern open", "has no \"end\""});
    {
        // Sixteenth-note chords struck on four channels through the whole show.
        std::string busy = "pattern busy\n";
        for (int i = 0; i < 16; ++i) busy += i % 2 ? "  A3/C4/E4\n" : "  C4/E4/G4\n";
        busy += "end\n";
        std::map<int, std::string> parts;
        for (int i = 0; i < 9; ++i) parts[i] = "  chord inst=sine : busy*40\n  bass inst=sine : low*40\n";
        const std::string text = fixture_score(parts, 40, busy);
        cases.push_back({"too_many_writes_for_imf", text, "section s", "an IMF type 1 file holds at most 16383"});
    }
    return cases;
}

class compose_refuses : public testing::TestWithParam<refusal_case> {};

TEST_P(compose_refuses, naming_the_file_and_line) {
    const refusal_case& c = GetParam();
    const std::string what = refusal(c.text);
    ASSERT_FALSE(what.empty()) << "accepted";
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
    const std::string place = what.substr(0, what.find(": "));
    ASSERT_EQ(place.rfind("bad.txt:", 0), 0u) << what;
    const int line = std::stoi(place.substr(8));
    std::istringstream in(c.text);
    std::string text_line;
    for (int i = 0; i < line && std::getline(in, text_line); ++i) {
    }
    EXPECT_EQ(text_line.rfind(c.at, 0), 0u) << what << "\n  line " << line << " is \"" << text_line << "\"";
}

INSTANTIATE_TEST_SUITE_P(bad_scores, compose_refuses, testing::ValuesIn(refusal_cases()),
                         [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

TEST(compose_tool, refuses_a_bad_score_with_a_message_and_a_failing_exit) {
    const std::string score = temp_path("bad_score.txt");
    {
        std::ofstream out(score);
        out << fixture_score({{3, "  bass inst=tuba : low\n"}});
    }
    const std::string dat = temp_path("bad.dat"), dro = temp_path("bad.dro");
    const std::string command = std::string(COMPOSE_TOOL) + " " + score + " " + dat + " " + dro + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    EXPECT_NE(status, 0);
    const int line = line_of(fixture_score({{3, "  bass inst=tuba : low\n"}}), "  bass inst=tuba");
    EXPECT_NE(output.find(score + ":" + std::to_string(line) + ": unknown instrument \"tuba\""), std::string::npos)
        << output;
    std::FILE* written = std::fopen(dat.c_str(), "rb");
    EXPECT_EQ(written, nullptr) << "no file is written for a refused score";
    if (written) std::fclose(written);
    std::remove(score.c_str());
}

}  // namespace
