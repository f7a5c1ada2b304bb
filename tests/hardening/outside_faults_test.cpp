// The real binary against the world around its bytes: outputs that cannot
// be written (a size limit, /dev/full), signals at several moments, a
// console whose reader has gone, special files handed to its subcommands,
// and output names that name nothing. Every output that is left behind is
// read back: the WAV's sizes against the file, every PNG chunk and its CRC,
// the frame log's lines to the last.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "spawn_binary.h"

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::spawn_binary;
using test_support::spawn_options;
using test_support::spawn_result;

namespace {

const std::string data = GOODENOUGH_DATA;
const std::string farewell = "Remember: you are good enough.\n";

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("goodenough_outside_" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint32_t be32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
           static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// A complete mono 16-bit WAV: the RIFF and data sizes are the file's own.
// Returns the number of samples, or -1 (with the reason) when it is not.
long wav_samples(const fs::path& path, std::string& why) {
    const std::string b = slurp(path);
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        why = path.string() + ": no WAV header (" + std::to_string(b.size()) + " bytes)";
        return -1;
    }
    if (le32(b, 4) + 8 != b.size()) {
        why = path.string() + ": RIFF size " + std::to_string(le32(b, 4)) + " in a file of " + std::to_string(b.size());
        return -1;
    }
    if (b.compare(36, 4, "data") != 0 || le32(b, 40) + 44 != b.size()) {
        why = path.string() + ": the data chunk does not fill the file";
        return -1;
    }
    return static_cast<long>(le32(b, 40) / 2);
}

uint32_t chunk_crc(const std::string& bytes, size_t at, size_t n) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n)));
}

// Signature, IHDR first with the expected size, chunks that fit and whose
// CRCs hold, at least one IDAT, IEND last with nothing after it.
bool png_complete(const fs::path& path, uint32_t width, uint32_t height, std::string& why) {
    const std::string b = slurp(path);
    if (b.size() < 8 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        why = path.string() + ": no PNG signature";
        return false;
    }
    size_t at = 8;
    bool idat = false;
    std::string first;
    while (at + 12 <= b.size()) {
        const uint32_t length = be32(b, at);
        const std::string type = b.substr(at + 4, 4);
        if (at + 12 + length > b.size()) {
            why = path.string() + ": chunk " + type + " runs past the end";
            return false;
        }
        if (chunk_crc(b, at + 4, 4 + length) != be32(b, at + 8 + length)) {
            why = path.string() + ": bad CRC in " + type;
            return false;
        }
        if (first.empty()) {
            first = type;
            if (type != "IHDR" || length != 13 || be32(b, at + 8) != width || be32(b, at + 12) != height) {
                why = path.string() + ": no IHDR of " + std::to_string(width) + "x" + std::to_string(height) + " first";
                return false;
            }
        }
        if (type == "IDAT") idat = true;
        at += 12 + length;
        if (type == "IEND") {
            if (at != b.size() || !idat) {
                why = path.string() + (idat ? ": bytes after IEND" : ": no picture data");
                return false;
            }
            return true;
        }
    }
    why = path.string() + ": ends without IEND";
    return false;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every line "<frame> <ticks> <scene> <13h|text> <16 hex digits>", numbered
// from 1, the file ending in a line feed.
void expect_whole_frame_log(const fs::path& path, size_t frames) {
    const std::string text = slurp(path);
    ASSERT_FALSE(text.empty()) << path;
    EXPECT_EQ(text.back(), '\n') << path << ": the last line is cut";
    const std::vector<std::string> lines = lines_of(text);
    if (frames) {
        EXPECT_EQ(lines.size(), frames) << path;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        unsigned n = 0;
        int ticks = -1, scene = -1;
        std::string mode, hash, rest;
        in >> n >> ticks >> scene >> mode >> hash;
        EXPECT_EQ(n, i + 1) << lines[i];
        EXPECT_TRUE(mode == "13h" || mode == "text") << lines[i];
        EXPECT_EQ(hash.size(), 16u) << lines[i];
        EXPECT_FALSE(in >> rest) << lines[i];
    }
}

// What is in `dir` besides the names given: temporary files left behind
// show up here.
std::vector<std::string> other_files(const fs::path& dir, const std::vector<std::string>& expected) {
    std::vector<std::string> others;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
    }
    return others;
}

// ---- outputs that cannot be completed ----

struct output_fault {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the run's own directory
    long size_limit;                // -1: none
    int code;
    std::string err_starts;         // the one line on the error stream starts so
    std::vector<std::string> left;  // what may be left in the directory
};

void PrintTo(const output_fault& c, std::ostream* os) { *os << c.name; }

class failed_output : public testing::TestWithParam<output_fault> {};

TEST_P(failed_output, is_named_with_its_reason_and_leaves_no_short_file) {
    const output_fault& c = GetParam();
    const fs::path dir = scratch(c.name);
    spawn_options o;
    o.dir = dir;
    for (const std::string& a : c.args) o.args.push_back(a == "@" ? dir.string() : a);
    if (std::find(c.args.begin(), c.args.end(), "fifo") != c.args.end()) {
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    }
    o.file_size_limit = c.size_limit;
    o.time_limit = std::chrono::milliseconds(10000);
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0) << "a size limit must be a write error, not SIGXFSZ";
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(other_files(dir, c.left), std::vector<std::string>{});
    // A recording keeps the frames (and the sound) that were written whole,
    // and only those: here the first, small pictures fit under the limit.
    if (fs::is_directory(dir / "rec")) {
        size_t pictures = 0;
        for (const auto& e : fs::directory_iterator(dir / "rec")) {
            std::string why;
            if (e.path().filename() == "audio.wav") {
                EXPECT_GE(wav_samples(e.path(), why), 0) << why;
                continue;
            }
            ++pictures;
            EXPECT_TRUE(png_complete(e.path(), 640, 400, why)) << why;
        }
        EXPECT_GT(pictures, 0u);
        EXPECT_LT(pictures, 20u);
    }
}

const output_fault output_faults[] = {
    {"wav_past_a_size_limit",
     {"--headless", "--data", data, "--frames", "200", "--wav", "out.wav"},
     30000,
     1,
     "goodenough: cannot write the sound out.wav: ",
     {}},
    {"frame_log_past_a_size_limit",
     {"--headless", "--data", data, "--frames", "200", "--frame-log", "out.log"},
     2000,
     1,
     "goodenough: cannot write the frame log out.log: File too large",
     {}},
    {"record_past_a_size_limit",
     {"--headless", "--data", data, "--frames", "20", "--record", "rec"},
     30000,
     1,
     "goodenough: the capture is incomplete: ",
     {"rec"}},
    {"frame_log_on_a_full_device",
     {"--headless", "--data", data, "--frames", "200", "--frame-log", "/dev/full"},
     -1,
     1,
     "goodenough: cannot write the frame log /dev/full: No space left on device",
     {}},
    {"wav_on_a_full_device",
     {"--headless", "--data", data, "--frames", "100", "--wav", "/dev/full"},
     -1,
     1,
     "goodenough: cannot write ",
     {}},
    {"picture_past_a_size_limit",
     {"pcx2png", data + "/lo1.pcx", "320", "200", "out.png"},
     2000,
     1,
     "pcx2png: cannot write out.png: ",
     {}},
    {"picture_on_a_full_device",
     {"pcx2png", data + "/lo1.pcx", "320", "200", "/dev/full"},
     -1,
     1,
     "pcx2png: cannot write /dev/full: No space left on device",
     {}},
    // Opening a FIFO nobody reads for writing would wait for ever.
    {"wav_into_a_fifo_nobody_reads",
     {"--headless", "--data", data, "--frames", "5", "--wav", "fifo"},
     -1,
     1,
     "goodenough: cannot write fifo: nobody reads the FIFO",
     {"fifo"}},
    {"frame_log_into_a_fifo_nobody_reads",
     {"--headless", "--data", data, "--frames", "5", "--frame-log", "fifo"},
     -1,
     1,
     "goodenough: cannot write the frame log fifo: nobody reads the FIFO",
     {"fifo"}},
    {"output_into_a_missing_directory",
     {"--headless", "--data", data, "--frames", "5", "--wav", "no/such/out.wav"},
     -1,
     1,
     "goodenough: cannot write no/such/out.wav: No such file or directory",
     {}},
};

INSTANTIATE_TEST_SUITE_P(outputs, failed_output, testing::ValuesIn(output_faults),
                         [](const testing::TestParamInfo<output_fault>& info) { return std::string(info.param.name); });

// ---- a start-up refused after its outputs were opened ----

struct refused_start {
    const char* name;
    std::vector<std::string> args;
    std::string err_starts;
};

void PrintTo(const refused_start& c, std::ostream* os) { *os << c.name; }

class refused_start_up : public testing::TestWithParam<refused_start> {};

// The show never began: the outputs of an earlier run are kept as they
// were, not replaced by empty ones.
TEST_P(refused_start_up, leaves_the_earlier_outputs_as_they_were) {
    const refused_start& c = GetParam();
    const fs::path dir = scratch(c.name);
    const std::vector<std::string> earlier = {"show.wav", "show.log", "show.mkv", "rec/audio.wav",
                                              "rec/frame_000001.png"};
    fs::create_directory(dir / "rec");
    for (const std::string& name : earlier) std::ofstream(dir / name) << "from an earlier run: " << name;
    spawn_options o;
    o.dir = dir;
    o.args = c.args;
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const std::string& name : earlier) EXPECT_EQ(slurp(dir / name), "from an earlier run: " + name);
    EXPECT_EQ(other_files(dir, {"show.wav", "show.log", "show.mkv", "rec"}), std::vector<std::string>{});
    EXPECT_EQ(other_files(dir / "rec", {"audio.wav", "frame_000001.png"}), std::vector<std::string>{});
}

const refused_start refused_starts[] = {
    {"frame_log_cannot_be_made",
     {"--headless", "--data", data, "--wav", "show.wav", "--record", "rec", "--frame-log", "no/such/show.log"},
     "goodenough: cannot write the frame log no/such/show.log: "},
    {"data_directory_missing",
     {"--headless", "--data", "no/such/data", "--wav", "show.wav", "--frame-log", "show.log", "--record", "rec"},
     "goodenough: cannot use the data directory no/such/data: "},
    {"data_directory_missing_with_a_video",
     {"--headless", "--data", "no/such/data", "--wav", "show.wav", "--video", "show.mkv"},
     "goodenough: cannot use the data directory no/such/data: "},
    {"video_name_refused_after_the_sound",
     {"--headless", "--data", data, "--wav", "show.wav", "--video", "show.xyz"},
     "goodenough: "},
    {"video_name_refused_after_the_recording",
     {"--headless", "--data", data, "--record", "rec", "--video", "show.xyz"},
     "goodenough: "},
};

INSTANTIATE_TEST_SUITE_P(outputs, refused_start_up, testing::ValuesIn(refused_starts),
                         [](const testing::TestParamInfo<refused_start>& info) {
                             return std::string(info.param.name);
                         });

// music-dump onto a full device: the dump says it could not be written.
TEST(failed_output_dump, a_dump_onto_a_full_device_fails_with_a_line) {
    spawn_options o;
    o.args = {"music-dump", data + "/music.dat"};
    o.stdout_path = "/dev/full";
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "music-dump: cannot write the dump: No space left on device\n");
}

// ---- complete outputs, read back ----

TEST(complete_outputs, sound_log_and_frames_are_whole_under_their_names) {
    const fs::path dir = scratch("complete");
    spawn_options o;
    o.dir = dir;
    o.args = {"--headless", "--seed",   "1",           "--data",   data,       "--frames", "30",
              "--wav",      "show.wav", "--frame-log", "show.log", "--record", "rec"};
    const spawn_result r = spawn_binary(o);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(other_files(dir, {"show.wav", "show.log", "show.mkv", "rec"}), std::vector<std::string>{});
    std::string why;
    const long samples = wav_samples(dir / "show.wav", why);
    EXPECT_GT(samples, 0) << why;
    EXPECT_EQ(wav_samples(dir / "rec" / "audio.wav", why), samples) << why;
    expect_whole_frame_log(dir / "show.log", 30);
    size_t pictures = 0;
    for (const auto& e : fs::directory_iterator(dir / "rec")) {
        if (e.path().extension() != ".png") continue;
        ++pictures;
        EXPECT_TRUE(png_complete(e.path(), 640, 400, why)) << why;
    }
    EXPECT_EQ(pictures, 30u);
    EXPECT_EQ(other_files(dir / "rec", {}).size(), 31u) << "30 frames and the sound, nothing else";
}

// ---- signals ----

std::string signal_name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP"; }

class signal_before_the_prompt : public testing::TestWithParam<int> {};

// Pending from the first instruction: the start-up ends at its first look,
// with 128 + the signal, and the outputs it had opened are complete (and
// empty) rather than cut.
TEST_P(signal_before_the_prompt, ends_the_start_up_at_once_with_complete_outputs) {
    const int sig = GetParam();
    const fs::path dir = scratch("early_" + signal_name(sig));
    spawn_options o;
    o.dir = dir;
    o.args = {"--headless", "--data", data, "--wav", "show.wav", "--frame-log", "show.log"};
    o.pending_signals = {sig};
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 128 + sig);
    EXPECT_EQ(r.err, "goodenough: start-up interrupted by " + signal_name(sig) + "\n");
    EXPECT_EQ(r.out.find("press any key"), std::string::npos) << r.out;
    std::string why;
    EXPECT_EQ(wav_samples(dir / "show.wav", why), 0) << why;
    EXPECT_EQ(slurp(dir / "show.log"), "");
    EXPECT_EQ(other_files(dir, {"show.wav", "show.log"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(signals, signal_before_the_prompt, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return signal_name(info.param); });

struct show_signal {
    int sig;
    int after_frames;  // sent once this many frames were recorded
};
void PrintTo(const show_signal& c, std::ostream* os) {
    *os << "signal " << c.sig << " after " << c.after_frames << " frames";
}

class signal_during_a_recording : public testing::TestWithParam<show_signal> {};

// The terminal closing (SIGHUP) is the Escape of SIGTERM: the whole
// shutdown, the farewell, every capture complete.
TEST_P(signal_during_a_recording, ends_the_show_through_its_shutdown_with_complete_captures) {
    const show_signal& s = GetParam();
    const fs::path dir = scratch("show_" + signal_name(s.sig) + "_" + std::to_string(s.after_frames));
    spawn_options o;
    o.dir = dir;
    o.args = {"--headless", "--seed",   "1",           "--data",   data,       "--frames", "100000",
              "--wav",      "show.wav", "--frame-log", "show.log", "--record", "rec"};
    const fs::path log = dir / "show.log";
    o.while_running = [&](pid_t pid) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", s.after_frames);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!fs::exists(dir / "rec" / name) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, s.sig);
    };
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_GE(r.out.size(), farewell.size());
    EXPECT_EQ(r.out.substr(r.out.size() - farewell.size()), farewell);
    std::string why;
    EXPECT_GT(wav_samples(dir / "show.wav", why), 0) << why;
    EXPECT_GT(wav_samples(dir / "rec" / "audio.wav", why), 0) << why;
    expect_whole_frame_log(log, 0);
    const size_t frames = lines_of(slurp(log)).size();
    size_t pictures = 0;
    for (const auto& e : fs::directory_iterator(dir / "rec")) {
        if (e.path().extension() != ".png") continue;
        ++pictures;
        EXPECT_TRUE(png_complete(e.path(), 640, 400, why)) << why;
    }
    EXPECT_EQ(pictures, frames) << "one picture per logged frame";
    EXPECT_EQ(other_files(dir, {"show.wav", "show.log", "show.mkv", "rec"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(signals, signal_during_a_recording,
                         testing::Values(show_signal{SIGHUP, 1}, show_signal{SIGHUP, 30}, show_signal{SIGTERM, 12}),
                         [](const testing::TestParamInfo<show_signal>& info) {
                             return signal_name(info.param.sig) + "_after_" + std::to_string(info.param.after_frames);
                         });

class signal_during_a_subcommand : public testing::TestWithParam<int> {};

// music-dump blocked on a full pipe nobody reads: the signal ends it at
// once, with a line and 128 + the signal.
TEST_P(signal_during_a_subcommand, ends_it_at_once_with_a_line) {
    const int sig = GetParam();
    spawn_options o;
    o.args = {"music-dump", data + "/music.dat"};
    o.stdout_stalled = true;
    o.while_stalled = [&](pid_t pid, int stalled) {
        // Once the dump has begun to print, its handlers are in place; the
        // pipe then fills and the dump waits in a write.
        EXPECT_TRUE(test_support::wait_for_bytes(stalled));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, sig);
    };
    o.time_limit = std::chrono::milliseconds(5000);
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 128 + sig);
    EXPECT_EQ(r.err, "goodenough: interrupted by " + signal_name(sig) + "\n");
}

INSTANTIATE_TEST_SUITE_P(signals, signal_during_a_subcommand, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return signal_name(info.param); });

// ---- a console whose reader has gone ----

// As `goodenough ... | head -c 10`: the console ends, the show and its
// sound do not; the sound is as long as with a console.
TEST(console_reader_gone, ends_the_console_not_the_show) {
    const fs::path dir = scratch("console_gone");
    spawn_options o;
    o.dir = dir;
    o.args = {"--headless", "--seed", "1", "--data", data, "--frames", "60", "--wav", "piped.wav"};
    o.stdout_reader_gone = true;
    const spawn_result piped = spawn_binary(o);
    EXPECT_EQ(piped.signal, 0) << "SIGPIPE";
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    o.stdout_reader_gone = false;
    o.args.back() = "plain.wav";
    const spawn_result plain = spawn_binary(o);
    EXPECT_EQ(plain.code, 0) << plain.err;
    std::string why;
    const long samples = wav_samples(dir / "piped.wav", why);
    EXPECT_GT(samples, 0) << why;
    EXPECT_EQ(samples, wav_samples(dir / "plain.wav", why)) << why;
}

// ---- special files handed to the subcommands ----

struct special_input {
    const char* name;
    std::vector<std::string> args;  // "@fifo", "@dir", "@empty" stand for files the test makes
    int code;
    std::string err;  // "@" stands for the file's name
};

void PrintTo(const special_input& c, std::ostream* os) { *os << c.name; }

class special_subcommand_input : public testing::TestWithParam<special_input> {};

TEST_P(special_subcommand_input, ends_at_once_with_a_line_naming_it) {
    const special_input& c = GetParam();
    const fs::path dir = scratch(c.name);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "dir");
    std::ofstream(dir / "empty").close();
    spawn_options o;
    std::string file;
    for (const std::string& a : c.args) {
        if (a[0] == '@') file = a == "@zero" ? "/dev/zero" : (dir / a.substr(1)).string();
        o.args.push_back(a[0] == '@' ? file : a);
    }
    o.dir = dir;
    o.time_limit = std::chrono::milliseconds(5000);
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.code, c.code);
    std::string err = c.err;
    err.replace(err.find('@'), 1, file);
    EXPECT_EQ(r.err, err);
}

const special_input special_inputs[] = {
    {"model_fifo", {"obj-info", "@fifo"}, 255, "obj-info: cannot open @: not a regular file\n"},
    {"model_directory", {"obj-info", "@dir"}, 255, "obj-info: cannot open @: is a directory\n"},
    {"model_device", {"obj-info", "@zero"}, 255, "obj-info: cannot open @: not a regular file\n"},
    {"music_fifo", {"music-dump", "@fifo"}, 1, "music-dump: cannot play @: not a regular file\n"},
    {"music_device", {"music-dump", "@zero"}, 1, "music-dump: cannot play @: not a regular file\n"},
    {"music_directory", {"music-dump", "@dir"}, 1, "music-dump: cannot play @: is a directory\n"},
    {"music_empty", {"music-dump", "@empty"}, 1, "music-dump: cannot play @: it ends inside its header\n"},
    {"picture_fifo", {"pcx2png", "@fifo", "8", "8", "out.png"}, 1, "load_pcx: cannot open @: not a regular file\n"},
    {"picture_device", {"pcx2png", "@zero", "8", "8", "out.png"}, 1, "load_pcx: cannot open @: not a regular file\n"},
};

INSTANTIATE_TEST_SUITE_P(files, special_subcommand_input, testing::ValuesIn(special_inputs),
                         [](const testing::TestParamInfo<special_input>& info) {
                             return std::string(info.param.name);
                         });

// ---- output names that name nothing ----

struct refused_option {
    const char* name;
    std::vector<std::string> args;
    std::string err_starts;
};

void PrintTo(const refused_option& c, std::ostream* os) { *os << c.name; }

class refused_command_line : public testing::TestWithParam<refused_option> {};

TEST_P(refused_command_line, says_what_is_wrong_in_plain_words) {
    const refused_option& c = GetParam();
    const fs::path dir = scratch(c.name);
    spawn_options o;
    o.dir = dir;
    o.args = c.args;
    const spawn_result r = spawn_binary(o);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << r.err;
    EXPECT_LT(r.err.size(), 200u) << "no bound of hundreds of digits";
    EXPECT_EQ(r.out.find("init demosystem"), std::string::npos) << "nothing started";
    EXPECT_TRUE(fs::is_empty(dir));
}

const refused_option refused_options[] = {
    {"no_frames", {"--headless", "--frames", "0"}, "--frames: must be at least 1\n"},
    {"no_frames_written_long", {"--headless", "--frames", "000"}, "--frames: must be at least 1\n"},
    {"empty_wav", {"--headless", "--wav", ""}, "--wav: an empty name cannot hold the output\n"},
    {"empty_frame_log", {"--headless", "--frame-log", ""}, "--frame-log: an empty name cannot hold the output\n"},
    {"empty_record", {"--headless", "--record", ""}, "--record: an empty name cannot hold the output\n"},
    {"empty_video", {"--headless", "--video", ""}, "--video: an empty name cannot hold the output\n"},
    {"empty_picture_name", {"pcx2png", "x.pcx", "8", "8", ""}, "OUT: an empty name cannot hold the output\n"},
};

INSTANTIATE_TEST_SUITE_P(options, refused_command_line, testing::ValuesIn(refused_options),
                         [](const testing::TestParamInfo<refused_option>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
