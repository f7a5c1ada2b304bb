// music-dump against its own fixtures, and against libadplug's players on
// real captures: the writes the show makes must be the writes the peer makes.

#include "imfplay/music_dump.h"

#include <adplug/dro.h>
#include <adplug/dro2.h>
#include <adplug/imf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "music/music_reader.h"
#include "music_fixture.h"

namespace {

struct dump_result {
    int code;
    std::string out;
};

dump_result run_dump(const std::string& path) {
    testing::internal::CaptureStdout();
    const int code = music_dump_main(path);
    std::fflush(stdout);
    return {code, testing::internal::GetCapturedStdout()};
}

TEST(music_dump, prints_format_then_ticks_due_register_value) {
    // Type 1; the burst of three zero-delay writes runs late, the fourth
    // write is back on its due time 5; the last record's delay is unused.
    temp_music_file f(
        {0x10, 0x00, 0x01, 0x20, 0x00, 0x00, 0x20, 0xA1, 0x00, 0x00, 0xBD, 0x0F, 0x05, 0x00, 0xB0, 0x31, 0x09, 0x00});
    const dump_result r = run_dump(f.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "IMF type 1 file\n1 0 1 20\n2 0 20 a1\n3 0 bd f\n5 5 b0 31\n");
}

TEST(music_dump, dro_second_bank_writes_are_not_played) {
    temp_music_file f(cat({dro2_header(0x10, 0x11, {0x20, 0xB0}), {0x81, 0x31, 0x10, 0x02, 0x00, 0x07}}));
    const dump_result r = run_dump(f.path());
    EXPECT_EQ(r.code, 0);
    // The dropped write still takes tick 1; the delay ends at due 3.
    EXPECT_EQ(r.out, "DRO 2.0 file\n3 3 20 7\n");
}

TEST(music_dump, unsupported_file_prints_the_reader_message_and_fails) {
    temp_music_file f(cat({text_bytes("DBRAWOPL"), {0x09, 0, 0, 0}, bytes(20, 0)}));
    const dump_result r = run_dump(f.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "unsupported DRO version!\n");
}

// 40,000 records of the longest delay run to 2.6e9 ticks, past what 32 bits
// hold: the show never gets there, the dump counts on without a wrap.
TEST(music_dump, times_past_32_bits_count_on_without_wrapping) {
    std::vector<uint8_t> records = {0x00, 0x00, 0xFF, 0xFF};  // type 0: the first record is register 0
    for (int i = 1; i < 40000; ++i) records.insert(records.end(), {0x20, 0x01, 0xFF, 0xFF});
    temp_music_file f(records);
    const dump_result r = run_dump(f.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.find('-'), std::string::npos) << "a time went negative";
    const size_t last = r.out.rfind('\n', r.out.size() - 2);
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(r.out.substr(last + 1), "2621334465 2621334465 20 1\n");
    EXPECT_NE(r.out.find("\n2147450880 2147450880 20 1\n2147516415 2147516415 20 1\n"), std::string::npos)
        << "the step across 2^31";
}

TEST(music_dump, missing_file_says_so_on_the_error_stream) {
    testing::internal::CaptureStderr();
    const dump_result r = run_dump("/nonexistent/song.imf");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(err.find("/nonexistent/song.imf"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// ---- the peer: libadplug's own players ----

struct timed_write {
    int64_t due;  // in ticks of the file's own rate
    uint16_t reg;
    uint8_t value;
    bool operator==(const timed_write&) const = default;
};

std::ostream& operator<<(std::ostream& os, const timed_write& w) {
    return os << "{" << w.due << ", 0x" << std::hex << w.reg << ", 0x" << unsigned{w.value} << std::dec << "}";
}

// Records what a player writes once recording is on; the second chip's
// writes are kept apart.
class recording_opl final : public Copl {
public:
    bool recording = false;
    int64_t due = 0;
    std::vector<timed_write> first_chip, second_chip;
    void write(int reg, int val) override {
        if (!recording) return;
        (currChip == 0 ? first_chip : second_chip)
            .push_back({due, static_cast<uint16_t>(reg), static_cast<uint8_t>(val)});
    }
    void init() override {}
};

// The players keep the delay of their last update in ticks of the file's
// rate; the probes only read it out.
struct dro1_probe : CdroPlayer {
    using CdroPlayer::CdroPlayer;
    int64_t delay() const { return iDelay; }
};
struct dro2_probe : Cdro2Player {
    using Cdro2Player::Cdro2Player;
    int64_t delay() const { return iDelay; }
};
struct imf_probe : CimfPlayer {
    using CimfPlayer::CimfPlayer;
    int64_t delay() const { return del; }
};

template <class Probe>
bool peer_play(const std::string& path, recording_opl& opl) {
    Probe player(&opl);
    // Loading rewinds, which initialises the chip: those writes are not the song's.
    if (!player.load(path, CProvider_Filesystem())) return false;
    opl.recording = true;
    for (long update = 0; update < 10000000; ++update) {
        const bool more = player.update();
        opl.due += player.delay();
        if (!more) break;  // the song's last update; the player would loop from here
    }
    return true;
}

bool peer_play(int16_t format, const std::string& path, recording_opl& opl) {
    switch (format) {
        case music_imf0:
        case music_imf1: return peer_play<imf_probe>(path, opl);
        case music_dro1: return peer_play<dro1_probe>(path, opl);
        default: return peer_play<dro2_probe>(path, opl);
    }
}

struct show_dump {
    std::string format_line;
    std::vector<timed_write> writes;
};

show_dump parse_dump(const std::string& out) {
    show_dump d;
    std::istringstream in(out);
    std::getline(in, d.format_line);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int64_t tick, due;
        unsigned reg, value;
        fields >> std::dec >> tick >> due >> std::hex >> reg >> value;
        d.writes.push_back({due, static_cast<uint16_t>(reg), static_cast<uint8_t>(value)});
    }
    return d;
}

struct peer_case {
    const char* name;
    std::string path;  // a file in tests/data/music or a shipped one, or empty for `made`
    bytes made;        // a fixture made here
    int16_t format;
    size_t second_chip_writes;  // peer writes the show drops
    // The peer tells an IMF file by its name: the file is played under this one.
    const char* peer_name = nullptr;
};

void PrintTo(const peer_case& c, std::ostream* os) { *os << c.name; }

std::string data_file(const char* name) { return std::string(GE_MUSIC_DATA_DIR) + "/" + name; }
std::string shipped_file(const char* name) { return std::string(GE_SHIPPED_DATA_DIR) + "/" + name; }

bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The records the show reads after an IMF type 1 file's song data (its
// tag footer taken as records); players that go by the length word stop
// before them.
size_t records_past_length_word(const bytes& file) {
    if (file.size() < 2 || (file[0] == 0 && file[1] == 0)) return 0;
    const size_t song = 2 + (file[0] | file[1] << 8);
    return file.size() > song ? (file.size() - song) / 4 : 0;
}

const peer_case peer_cases[] = {
    {"samurai_dro1_one_byte_hardware", data_file("samurai.dro"), {}, music_dro1, 0},
    {"doofus_dro1_four_byte_hardware", data_file("doofus.dro"), {}, music_dro1, 0},
    {"dro_v2", data_file("dro_v2.dro"), {}, music_dro2, 0},
    {"wonderin_imf0", data_file("WONDERIN.WLF"), {}, music_imf0, 0},
    // The escape and the banks: the peer writes the second bank to its
    // second chip, the show drops those writes.
    {"dro1_escape_and_banks", "", dro1_file(1, {0x04, 0x01, 0x20, 0x00, 0x09, 0x20, 0x01, 0x03, 0x20, 0x02, 0x04, 0x04,
                                                0x60, 0x01, 0x00, 0x01, 0x02, 0xB0, 0x31, 0x00, 0x00, 0x40, 0x3F}),
     music_dro1, 2},
    {"dro2_second_bank_codes", "",
     dro2_file(0x0F, 0x10, {0x01, 0x20, 0xB0, 0xBD},
               {0x00, 0x20, 0x0F, 0x04, 0x81, 0x11, 0x82, 0x22, 0x01, 0x01, 0x10, 0x01, 0x03, 0x3F, 0x02, 0x31}),
     music_dro2, 2},
    // The show's own soundtrack, in both renderings.
    {"shipped_music_dat_imf1", shipped_file("music.dat"), {}, music_imf1, 0, "music.imf"},
    {"shipped_music_dro", shipped_file("music.dro"), {}, music_dro2, 0},
};

class music_dump_peer : public testing::TestWithParam<peer_case> {};

TEST_P(music_dump_peer, writes_equal_libadplug_players) {
    const peer_case& c = GetParam();
    std::unique_ptr<temp_music_file> made;
    std::string path = c.path;
    if (path.empty()) {
        made = std::make_unique<temp_music_file>(c.made);
        path = made->path();
    }

    const dump_result r = run_dump(path);
    ASSERT_EQ(r.code, 0);
    const show_dump ours = parse_dump(r.out);
    static const char* const format_lines[] = {"IMF type 0 file", "IMF type 1 file", "DRO 1.0 file", "DRO 2.0 file"};
    EXPECT_EQ(ours.format_line, format_lines[c.format]);

    std::unique_ptr<temp_music_file> renamed;
    if (c.peer_name) {
        renamed = std::make_unique<temp_music_file>(file_bytes(path), c.peer_name);
        path = renamed->path();
    }
    recording_opl opl;
    ASSERT_TRUE(peer_play(c.format, path, opl)) << "libadplug cannot play " << path;
    ASSERT_FALSE(opl.first_chip.empty());
    EXPECT_EQ(opl.second_chip.size(), c.second_chip_writes);
    const bytes file = file_bytes(path);
    const size_t past = c.format == music_imf1 ? records_past_length_word(file) : 0;
    ASSERT_EQ(ours.writes.size(), opl.first_chip.size() + past);
    for (size_t i = 0; i < opl.first_chip.size(); ++i) {
        ASSERT_EQ(ours.writes[i], opl.first_chip[i]) << "write " << i;
    }
    // Then the show goes on into the footer, record by record.
    const size_t song_end = past ? 2 + (file[0] | file[1] << 8) : 0;
    for (size_t j = 0; j < past; ++j) {
        const timed_write& w = ours.writes[opl.first_chip.size() + j];
        EXPECT_EQ(w.reg, file[song_end + 4 * j]) << "footer record " << j;
        EXPECT_EQ(w.value, file[song_end + 4 * j + 1]) << "footer record " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(captures, music_dump_peer, testing::ValuesIn(peer_cases),
                         [](const testing::TestParamInfo<peer_case>& info) { return std::string(info.param.name); });

}  // namespace
