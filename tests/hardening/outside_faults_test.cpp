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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "binary_emulator.h"
#include "spawn_binary.h"

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::spawn_binary;
using test_support::spawn_options;
using test_support::spawn_result;

namespace {

// A std::string so that the tables can write data + "/lo1.pcx". Objects of one source file are
// initialised in the order of their definitions, so this one has to stay above the tables that use
// it.
const std::string data = GOODENOUGH_DATA;
// Users the unprivileged cases run as (nobody and another one beside it).
constexpr uid_t user = 65534, other_user = 65533;
// The last console line of a show that went through its whole shutdown.
const std::string farewell = "Remember: you are good enough.\n";

// An empty directory for one case, under a parent that carries the process number. Whatever an
// earlier process with the same number left is removed, so that a later look for stray files sees
// nothing but what this run made.
fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("goodenough_outside_" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Reads four bytes with the lowest first, as WAV stores its sizes: 10 27 00 00 gives 0x2710, or
// 10000. The casts to uint8_t keep a negative char from spreading its sign over the higher bytes,
// and the top byte is widened to uint32_t because shifting it by 24 as an int could overflow. The
// caller makes sure that at + 4 bytes exist.
uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The counterpart for PNG, with the highest byte first: 00 00 02 80 gives 640. The same casts are
// needed, and again the caller checks that four bytes are there.
uint32_t be32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
           static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// A complete mono 16-bit WAV: the RIFF and data sizes are the file's own.
// Returns the number of samples, or -1 (with the reason) when it is not.
long wav_samples(const fs::path& path, std::string& why) {
    const std::string b = slurp(path);
    // Everything read below lies in the first 44 bytes, so this size check has to come first.
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        why = path.string() + ": no WAV header (" + std::to_string(b.size()) + " bytes)";
        return -1;
    }
    // The RIFF size counts what follows its own field, which is the file without its first 8
    // bytes. For 1000 samples the file has 44 + 2000 = 2044 bytes, the RIFF size is 2036 and the
    // data size 2000. A writer that was stopped before it filled in its sizes is caught here.
    if (le32(b, 4) + 8 != b.size()) {
        why = path.string() + ": RIFF size " + std::to_string(le32(b, 4)) + " in a file of " + std::to_string(b.size());
        return -1;
    }
    // The data chunk is expected right behind a 36-byte header and must reach the end of the file.
    // A file with a further chunk, before or after the data, does not pass.
    if (b.compare(36, 4, "data") != 0 || le32(b, 40) + 44 != b.size()) {
        why = path.string() + ": the data chunk does not fill the file";
        return -1;
    }
    // Two bytes make one sample. A well-formed file without sound gives 0, which is why callers
    // ask for more than 0 and not just for something other than -1.
    return static_cast<long>(le32(b, 40) / 2);
}

// The CRC of n bytes from `at`, computed by zlib from its starting value 0. PNG uses the same
// CRC-32, so the result can be compared with the stored value directly.
uint32_t chunk_crc(const std::string& bytes, size_t at, size_t n) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n)));
}

// Signature, IHDR first with the expected size, chunks that fit and whose
// CRCs hold, at least one IDAT, IEND last with nothing after it.
bool png_complete(const fs::path& path, uint32_t width, uint32_t height, std::string& why) {
    const std::string b = slurp(path);
    // The signature holds a carriage return and line feeds, so a writer that translated line ends
    // would already fail here.
    if (b.size() < 8 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        why = path.string() + ": no PNG signature";
        return false;
    }
    // The first chunk follows the 8 signature bytes. From here `at` stands at the start of a
    // chunk.
    size_t at = 8;
    bool idat = false;
    std::string first;
    // A chunk without data takes 12 bytes: length, type and CRC, 4 each. With that many left the
    // length and the type can be read.
    while (at + 12 <= b.size()) {
        const uint32_t length = be32(b, at);
        const std::string type = b.substr(at + 4, 4);
        // The length comes from the file, so it is checked against the file before the data or the
        // CRC behind it is touched.
        if (at + 12 + length > b.size()) {
            why = path.string() + ": chunk " + type + " runs past the end";
            return false;
        }
        // The CRC covers the type and the data but not the length. For an IHDR at 8 with 13 bytes
        // of data it is taken over the 17 bytes from 12, is stored at 29, and the next chunk
        // starts at 33.
        if (chunk_crc(b, at + 4, 4 + length) != be32(b, at + 8 + length)) {
            why = path.string() + ": bad CRC in " + type;
            return false;
        }
        // `first` is empty just for the first chunk, because a type is four characters long. The
        // IHDR data start 8 bytes into the chunk with the width, and the height follows.
        if (first.empty()) {
            first = type;
            if (type != "IHDR" || length != 13 || be32(b, at + 8) != width || be32(b, at + 12) != height) {
                why = path.string() + ": no IHDR of " + std::to_string(width) + "x" + std::to_string(height) + " first";
                return false;
            }
        }
        if (type == "IDAT") idat = true;
        // Moves past the chunk before the test for IEND, so that at == b.size() below means that
        // nothing follows it.
        at += 12 + length;
        if (type == "IEND") {
            if (at != b.size() || !idat) {
                why = path.string() + (idat ? ": bytes after IEND" : ": no picture data");
                return false;
            }
            return true;
        }
    }
    // Fewer than 12 bytes were left and no IEND had been seen: the file stops between two chunks
    // or inside one.
    why = path.string() + ": ends without IEND";
    return false;
}

// getline drops the line feeds and also returns a last line that has none. The result therefore
// cannot tell a cut last line from a whole one; expect_whole_frame_log looks at the last character
// for that.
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
    // Ends the check here for an empty file, since back() on an empty string is undefined.
    ASSERT_FALSE(text.empty()) << path;
    EXPECT_EQ(text.back(), '\n') << path << ": the last line is cut";
    const std::vector<std::string> lines = lines_of(text);
    // With 0 the number of lines is left open. The signal tests need that, because how many frames
    // were shown depends on timing.
    if (frames) {
        EXPECT_EQ(lines.size(), frames) << path;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // Once one field cannot be read, the stream stays failed and the later fields keep their
        // starting values. A line with a broken number thus leaves `mode` and `hash` empty and
        // fails the checks below.
        std::istringstream in(lines[i]);
        unsigned n = 0;
        int ticks = -1, scene = -1;
        std::string mode, hash, rest;
        in >> n >> ticks >> scene >> mode >> hash;
        // Lines count from 1 without a gap, so a frame that was dropped or logged twice shows at
        // its own line.
        EXPECT_EQ(n, i + 1) << lines[i];
        EXPECT_TRUE(mode == "13h" || mode == "text") << lines[i];
        EXPECT_EQ(hash.size(), 16u) << lines[i];
        // A further field must not be there: this read has to fail.
        EXPECT_FALSE(in >> rest) << lines[i];
    }
}

// What is in `dir` besides the names given: temporary files left behind
// show up here.
std::vector<std::string> other_files(const fs::path& dir, const std::vector<std::string>& expected) {
    // Looks at the names directly in `dir`, not at what is inside its subdirectories. An expected
    // name that is absent is not reported, so a test that needs an output to exist has to open it
    // as well.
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
    // Just the start is compared, so a row can leave out the system's reason where it is not
    // pinned down.
    std::string err_starts;         // the one line on the error stream starts so
    std::vector<std::string> left;  // what may be left in the directory
};

void PrintTo(const output_fault& c, std::ostream* os) { *os << c.name; }

class failed_output : public testing::TestWithParam<output_fault> {};

// Fails an output and looks at three things: the program ended by itself with the given code, it
// said so in one line, and it left nothing in the directory beyond what the row allows.
TEST_P(failed_output, is_named_with_its_reason_and_leaves_no_short_file) {
    const output_fault& c = GetParam();
    const fs::path dir = scratch(c.name);
    spawn_options o;
    o.dir = dir;
    for (const std::string& a : c.args) o.args.push_back(a == "@" ? dir.string() : a);
    // A row that names "fifo" gets one before the run. No process opens it for reading, so opening
    // it for writing in the ordinary way would block.
    if (std::find(c.args.begin(), c.args.end(), "fifo") != c.args.end()) {
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    }
    o.file_size_limit = c.size_limit;
    // Turns a run that waits for ever into `hung`, which fails the test instead of stopping the
    // whole suite.
    o.time_limit = std::chrono::milliseconds(10000);
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0) << "a size limit must be a write error, not SIGXFSZ";
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << r.err;
    // Counting line feeds makes sure that the prefix above belongs to the only line. A second
    // message for the same fault, for example from closing the output, would show here.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // A recording that failed leaves the directory as it found it: the one
    // it made is gone with the frames that did fit under the limit.
    EXPECT_EQ(other_files(dir, c.left), std::vector<std::string>{});
}

// The faults strike at different moments. A missing directory or an unread FIFO fails when the
// output is opened. /dev/full opens like a file and refuses the bytes with "No space left on
// device", so there the fault shows in the writing. A size limit lets the first bytes through and
// stops the output in the middle, which leaves a partial file to clean up; the number of frames
// has to be high enough to get past it.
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
     {}},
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

// ---- a capture that cannot get its memory ----

// The largest pictures under an address-space limit the show itself fits
// in: each encoder fails at a moment of its own (libx264 and libvpx when
// they start, FFV1 at its first packet), and each run must end the same way.
struct memory_short_capture {
    const char* name;
    // The ending of the name chooses the encoder: .mp4 is H.264, .webm is VP9 and .nut is FFV1.
    const char* video;
};

void PrintTo(const memory_short_capture& c, std::ostream* os) { *os << c.name; }

class short_of_memory : public testing::TestWithParam<memory_short_capture> {};

// GCC announces AddressSanitizer with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define GE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for the feature is nested in an #if of its own because a compiler without __has_feature
// could not parse the call, even behind a false `defined` in the same condition.
#define GE_ADDRESS_SANITIZER 1
#endif
#endif

// The encoders report a lack of memory at different moments, yet one message is expected from all
// three, so the row supplies nothing but the file name.
TEST_P(short_of_memory, ends_with_one_line_and_leaves_nothing) {
#if defined(GE_ADDRESS_SANITIZER)
    // GTEST_SKIP returns from the test, so in a sanitizer build nothing below it runs.
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#endif
    // The limit would be the emulator's own, which reserves the target's
    // whole address space.
    if (GOODENOUGH_EMULATED) GTEST_SKIP() << "under the target's emulator the address-space limit is the emulator's";
    const memory_short_capture& c = GetParam();
    const fs::path dir = scratch(c.name);
    spawn_options o;
    o.dir = dir;
    // The picture is 4320 lines high and, at 4:3, 4320 * 4 / 3 = 5760 wide, which are the numbers
    // in the expected message.
    o.args = {"--headless", "--seed",  "1",     "--frames",       "30",  "--data",
              data,         "--video", c.video, "--video-height", "4320"};
    // 700 MiB, written as 700 shifted by 20 bits. The value has to stay between what the show
    // itself needs and what the encoders ask for at this size: higher and no encoder fails, lower
    // and the start-up fails with another message.
    o.address_space_limit = 700l << 20;
    o.time_limit = std::chrono::milliseconds(60000);
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("not enough memory to encode 5760 x 4320 pictures\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // No name is allowed here, so the unfinished video and any temporary file must be gone.
    EXPECT_EQ(other_files(dir, {}), std::vector<std::string>{});
}

const memory_short_capture memory_short_captures[] = {
    {"h264_at_its_start", "short.mp4"},
    {"vp9_at_its_start", "short.webm"},
    {"ffv1_at_its_first_packet", "short.nut"},
};

INSTANTIATE_TEST_SUITE_P(captures, short_of_memory, testing::ValuesIn(memory_short_captures),
                         [](const testing::TestParamInfo<memory_short_capture>& i) {
                             return std::string(i.param.name);
                         });

// ---- a start-up refused after its outputs were opened ----

struct refused_start {
    const char* name;
    std::vector<std::string> args;  // DATA: the data directory (a spoiled copy when `spoil` is given)
    // An empty text fits any error stream. Rows that use it set error_lines to 0, which then
    // demands that the stream is silent.
    std::string err_starts;
    int code = 1;
    size_t error_lines = 1;
    // When this is empty the built data is used directly and no copy is made.
    std::function<void(const fs::path&)> spoil;
    // Signals that are already waiting when the program starts.
    std::vector<int> pending_signals;
};

// A fresh copy of the built data in `dir`/data, spoiled.
fs::path spoiled_data(const fs::path& dir, const std::function<void(const fs::path&)>& spoil) {
    // The copy lies inside the directory of the case, which is why the test lists "data" among the
    // names it allows there.
    const fs::path copy = dir / "data";
    fs::create_directories(copy);
    for (const auto& entry : fs::directory_iterator(data)) fs::copy(entry.path(), copy / entry.path().filename());
    // Runs after the last file was copied, so a file that it removes stays removed.
    spoil(copy);
    return copy;
}

void PrintTo(const refused_start& c, std::ostream* os) { *os << c.name; }

class refused_start_up : public testing::TestWithParam<refused_start> {};

// The show never began: the outputs of an earlier run are kept as they
// were, not replaced by empty ones.
TEST_P(refused_start_up, leaves_the_earlier_outputs_as_they_were) {
    const refused_start& c = GetParam();
    const fs::path dir = scratch(c.name);
    // The outputs an earlier run would have left, including a recording with its sound and its
    // first picture. A row uses some of them; the rest are checked all the same.
    const std::vector<std::string> earlier = {"show.wav", "show.log", "show.mkv", "rec/audio.wav",
                                              "rec/frame_000001.png"};
    fs::create_directory(dir / "rec");
    // Each file holds its own name, so a file that was emptied, overwritten or swapped with
    // another one is noticed.
    for (const std::string& name : earlier) std::ofstream(dir / name) << "from an earlier run: " << name;
    spawn_options o;
    o.dir = dir;
    o.args = c.args;
    const std::string data_dir = c.spoil ? spoiled_data(dir, c.spoil).string() : data;
    // Just an argument that is exactly "DATA" is replaced. Rows that name a directory themselves
    // are not changed.
    for (std::string& arg : o.args)
        if (arg == "DATA") arg = data_dir;
    o.pending_signals = c.pending_signals;
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << r.err;
    EXPECT_EQ(static_cast<size_t>(std::count(r.err.begin(), r.err.end(), '\n')), c.error_lines) << r.err;
    // Compares the whole contents: a file that was opened for writing and closed again would be
    // empty and fail here.
    for (const std::string& name : earlier) EXPECT_EQ(slurp(dir / name), "from an earlier run: " + name);
    EXPECT_EQ(other_files(dir, {"show.wav", "show.log", "show.mkv", "rec", "data"}), std::vector<std::string>{});
    // The recording directory is looked at separately, because other_files does not go down into
    // it: neither new pictures nor temporary files may be left in it.
    EXPECT_EQ(other_files(dir / "rec", {"audio.wav", "frame_000001.png"}), std::vector<std::string>{});
}

// The first rows are refused while the options and outputs are being set up, the later ones by the
// start-up of the show. The exit codes are those of the faults themselves: 1, 255 for a model, 3
// for an assertion, and 128 + 15 = 143 for SIGTERM. Having outputs open must not change them.
const refused_start refused_starts[] = {
    {"frame_log_cannot_be_made",
     {"--headless", "--data", data, "--wav", "show.wav", "--record", "rec", "--frame-log", "no/such/show.log"},
     "goodenough: cannot write the frame log no/such/show.log: ",
     1,
     1,
     {},
     {}},
    {"data_directory_missing",
     {"--headless", "--data", "no/such/data", "--wav", "show.wav", "--frame-log", "show.log", "--record", "rec"},
     "goodenough: cannot use the data directory no/such/data: ",
     1,
     1,
     {},
     {}},
    {"data_directory_missing_with_a_video",
     {"--headless", "--data", "no/such/data", "--wav", "show.wav", "--video", "show.mkv"},
     "goodenough: cannot use the data directory no/such/data: ",
     1,
     1,
     {},
     {}},
    {"video_name_refused_after_the_sound",
     {"--headless", "--data", data, "--wav", "show.wav", "--video", "show.xyz"},
     "goodenough: ",
     1,
     1,
     {},
     {}},
    {"video_name_refused_after_the_recording",
     {"--headless", "--data", data, "--record", "rec", "--video", "show.xyz"},
     "goodenough: ",
     1,
     1,
     {},
     {}},
    // Refused by the show's own start-up, after every output was opened.
    {"picture_missing",
     {"--headless", "--data", "DATA", "--wav", "show.wav", "--frame-log", "show.log", "--video", "show.mkv"},
     "load_pcx: ",
     1,
     1,
     [](const fs::path& d) { fs::remove(d / "skymask.pcx"); },
     {}},
    {"music_missing",
     {"--headless", "--data", "DATA", "--wav", "show.wav", "--frame-log", "show.log", "--record", "rec"},
     "goodenough: cannot play music.dat: ",
     1,
     1,
     [](const fs::path& d) { fs::remove(d / "music.dat"); },
     {}},
    {"model_empty",
     {"--headless", "--data", "DATA", "--wav", "show.wav", "--frame-log", "show.log", "--video", "show.mkv"},
     "",
     255,
     0,
     [](const fs::path& d) { std::ofstream(d / "arkku.obj", std::ios::trunc); },
     {}},
    {"model_past_a_parser_limit",
     {"--headless", "--data", "DATA", "--wav", "show.wav", "--frame-log", "show.log", "--record", "rec"},
     "Assertion failed: p_len < 4095",
     3,
     2,
     [](const fs::path& d) {
         // "# " and 4093 letters are 4095 characters, one too many for the parser. This end prints
         // two lines, the assertion and the termination, hence error_lines 2.
         std::ofstream(d / "tornimp.obj", std::ios::trunc) << "# " << std::string(4093, 'x') << "\n";
     },
     {}},
    {"too_little_extended_memory",
     {"--headless", "--data", data, "--xms-kb", "1", "--wav", "show.wav", "--frame-log", "show.log", "--video",
      "show.mkv"},
     "",
     1,
     0,
     {},
     {}},
    {"signal_in_the_first_moment_of_a_video",
     {"--headless", "--data", data, "--wav", "show.wav", "--frame-log", "show.log", "--video", "show.mkv"},
     "goodenough: start-up interrupted by SIGTERM",
     128 + SIGTERM,
     1,
     {},
     {SIGTERM}},
};

INSTANTIATE_TEST_SUITE_P(outputs, refused_start_up, testing::ValuesIn(refused_starts),
                         [](const testing::TestParamInfo<refused_start>& info) {
                             return std::string(info.param.name);
                         });

// ---- two outputs under one name ----

struct shared_name {
    const char* name;
    std::vector<std::string> args;
    // As it stands in the message, both names in that order.
    std::string options;  // the two options the refusal names
};

void PrintTo(const shared_name& c, std::ostream* os) { *os << c.name; }

class one_name_for_two_outputs : public testing::TestWithParam<shared_name> {};

// One of the two would silently be lost: refused before the show, naming
// both options, and nothing is written.
TEST_P(one_name_for_two_outputs, is_refused_before_the_show) {
    const shared_name& c = GetParam();
    const fs::path dir = scratch(c.name);
    spawn_options o;
    o.dir = dir;
    o.args = {"--headless", "--data", data, "--seed", "1", "--frames", "5"};
    // The outputs of the row come after options that would give a complete short show, so the
    // shared name is the one reason to refuse.
    o.args.insert(o.args.end(), c.args.begin(), c.args.end());
    const spawn_result r = spawn_binary(o);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.options), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // This prompt is printed at the end of the start-up. Its absence shows that the refusal came
    // earlier.
    EXPECT_EQ(r.out.find("press any key"), std::string::npos) << r.out;
    EXPECT_EQ(other_files(dir, {}), std::vector<std::string>{});
}

// The names need not be spelled alike: "x" and "./x" are one file. Nor does the second name have
// to be given: a recording into D writes D/audio.wav by itself.
const shared_name shared_names[] = {
    {"sound_and_frame_log", {"--wav", "x", "--frame-log", "./x"}, "--wav and --frame-log"},
    {"sound_and_video", {"--wav", "v.nut", "--video", "v.nut"}, "--wav and --video"},
    {"recording_and_sound", {"--record", "D", "--wav", "D/audio.wav"}, "--wav and --record"},
};

INSTANTIATE_TEST_SUITE_P(outputs, one_name_for_two_outputs, testing::ValuesIn(shared_names),
                         [](const testing::TestParamInfo<shared_name>& info) { return std::string(info.param.name); });

// ---- replacing an existing output ----

// The binary run as `user` through setpriv; empty when that cannot be done
// here (not root, or no setpriv).
std::vector<std::string> as_user() {
    // Changing the user needs root, and system() gives 0 just when the command ran and succeeded.
    // Callers take the empty result as a reason to skip.
    if (geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0) return {};
    const std::string id = std::to_string(user);
    // The group is changed and root's further groups are dropped too, since access through a group
    // would spoil the permission cases. The "--" ends setpriv's own options; the binary and its
    // arguments follow it.
    return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

// One earlier state of an output file and what must be true after a new run writes to that name.
// `before` makes the state, the test runs the binary, and `after` looks at the result.
struct replacement {
    const char* name;
    bool unprivileged;  // run as `user` (the directory is then theirs)
    // Makes the earlier state in `dir`; returns a reason to skip, or "".
    std::function<std::string(const fs::path& dir)> before;
    std::vector<std::string> args;  // the outputs; NAME is replaced by the case's name
    // Selects the checks: a refusal needs exit code 1 and one line with `err_has`, otherwise the
    // run must end with 0.
    bool refused;                   // refused at the start, before any frame
    std::string err_has;            // refused: what the line says
    // Called for refused runs as well; there it checks that the earlier file was not touched.
    std::function<void(const fs::path& dir)> after;
    std::vector<std::string> through = {};  // another command to run through (unshare)
};

void PrintTo(const replacement& c, std::ostream* os) { *os << c.name; }

class replacing_an_output : public testing::TestWithParam<replacement> {};

// What the existing file holds before the run. Finding it again afterwards means that the file was
// not written.
const std::string earlier = "an earlier run's log\n";

// Looks at the link itself. For a loop of links fs::status would follow them and fail.
fs::file_status status_of(const fs::path& p) { return fs::symlink_status(p); }

// Follows links. The result starts as zeros and stays so if stat fails, so a file that is gone
// appears as owned by user 0. The word `struct` is needed because stat is also the name of the
// function.
struct stat stat_of(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st;
}

// The order matters: the directory is opened up and given away first, `before` then makes its
// files as the test's own user and hands over those it wants to, and the binary runs last.
TEST_P(replacing_an_output, is_checked_as_a_plain_open_and_keeps_the_file) {
    const replacement& c = GetParam();
    const fs::path dir = scratch(std::string("replace_") + c.name);
    spawn_options o;
    if (c.unprivileged) {
        o.through = as_user();
        if (o.through.empty()) GTEST_SKIP() << "needs root and setpriv to run as another user";
        // The emulator reads the target's libraries from root's own files.
        if (GOODENOUGH_EMULATED)
            GTEST_SKIP() << "under the target's emulator: another user cannot start it with root's sysroot";
        // The whole way down is open to the user; the case's directory is theirs.
        for (fs::path p = dir; p != fs::temp_directory_path(); p = p.parent_path())
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // The loop above gave the directories mode 0711: full rights for the owner, passage for
        // others. After this chown the owner's rights on the case's directory are those of `user`,
        // while its parents stay with the test's own user.
        ASSERT_EQ(chown(dir.c_str(), user, user), 0);
    }
    if (!c.through.empty()) {
        // Asks for more than the version because unshare can be installed and still not be
        // permitted to make a namespace, as is common inside containers.
        if (std::system((c.through.front() + " --version >/dev/null 2>&1").c_str()) != 0 ||
            std::system(("unshare --pid --fork true 2>/dev/null")) != 0)
            GTEST_SKIP() << "cannot make a PID namespace here";
        // Goes behind the setpriv prefix if there is one, so the commands nest: the first one
        // starts the next and the last one starts the binary.
        o.through.insert(o.through.end(), c.through.begin(), c.through.end());
    }
    const std::string skip = c.before(dir);
    if (!skip.empty()) GTEST_SKIP() << skip;
    o.dir = dir;
    o.args = {"--headless", "--data", data, "--seed", "1", "--frames", "10"};
    // "NAME" becomes the case's name with ".log", the file that `before` and `after` spell out.
    // Other arguments are passed on as they are.
    for (std::string arg : c.args) o.args.push_back(arg == "NAME" ? std::string(c.name) + ".log" : arg);
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    if (c.refused) {
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out.find("press any key"), std::string::npos) << "refused only after the start-up";
    } else {
        EXPECT_EQ(r.code, 0) << r.err;
    }
    c.after(dir);
    // Goes down into subdirectories too. A name with ".part" is what an unfinished output is
    // called, so one left here means that it was neither put in place nor removed.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// The mode is set after the writing. That gives the file exactly this mode, whatever the umask is,
// and lets a read-only file get its contents first.
void earlier_file(const fs::path& p, fs::perms mode) {
    std::ofstream(p, std::ios::trunc) << earlier;
    fs::permissions(p, mode);
}

// The 10 is the --frames value that the test above passes to each run; the two have to change
// together.
void expect_new_log(const fs::path& p) { expect_whole_frame_log(p, 10); }

constexpr fs::perms rw_owner = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms rw_all =
    rw_owner | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;

// A directory like /tmp: anyone writes, only owners remove (root's here).
fs::path sticky_directory(const fs::path& dir) {
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    // Set in a second step because the umask would take bits away from a mode given at creation.
    // The result is 01777.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    return shared;
}

// The rows hold the program to two rules: a name is refused where a plain open would be refused,
// and a file that is replaced keeps its mode, owner and links. The last row takes a name of 246 +
// 4 = 250 characters. The usual limit is 255, so a temporary name made by adding a suffix such as
// ".part-1-0" to it would not fit.
const replacement replacements[] = {
    {"private_file",
     false,
     [](const fs::path& d) {
         earlier_file(d / "private_file.log", rw_owner);
         return std::string();
     },
     {"--frame-log", "NAME"},
     false,
     "",
     [](const fs::path& d) {
         expect_new_log(d / "private_file.log");
         // The file was closed to others before and has to stay so: a new file made with the usual
         // mode would open the log to everyone.
         EXPECT_EQ(fs::status(d / "private_file.log").permissions(), rw_owner);
     }},
    {"read_only_file",
     true,
     [](const fs::path& d) {
         // The user owns the directory and could therefore rename a new file over this one. The
         // mode of the file itself forbids writing, and that has to decide.
         earlier_file(d / "read_only_file.log", read_only);
         return chown((d / "read_only_file.log").c_str(), user, user) == 0 ? "" : std::string("chown failed");
     },
     {"--frame-log", "NAME"},
     true,
     "read_only_file.log: Permission denied",
     [](const fs::path& d) { EXPECT_EQ(slurp(d / "read_only_file.log"), earlier); }},
    {"another_users_file_kept_as_root",
     false,
     [](const fs::path& d) {
         earlier_file(d / "another_users_file_kept_as_root.log", rw_owner | fs::perms::group_read);
         return chown((d / "another_users_file_kept_as_root.log").c_str(), user, user) == 0 ? ""
                                                                                            : std::string("no chown");
     },
     {"--frame-log", "NAME"},
     false,
     "",
     [](const fs::path& d) {
         const fs::path p = d / "another_users_file_kept_as_root.log";
         expect_new_log(p);
         // Root could leave a file of its own in this place. The owner, the group and the mode
         // 0640 must be those from before the run.
         EXPECT_EQ(stat_of(p).st_uid, user);
         EXPECT_EQ(stat_of(p).st_gid, user);
         EXPECT_EQ(fs::status(p).permissions(), rw_owner | fs::perms::group_read);
     }},
    {"hard_linked",
     false,
     [](const fs::path& d) {
         earlier_file(d / "hard_linked.log", rw_owner);
         fs::create_hard_link(d / "hard_linked.log", d / "other_name.log");
         return std::string();
     },
     {"--frame-log", "NAME"},
     false,
     "",
     [](const fs::path& d) {
         expect_new_log(d / "hard_linked.log");
         // Both names must still lead to one file. Renaming a new file over the first name would
         // pass the check of the log but leave the second name with the old contents.
         EXPECT_TRUE(fs::equivalent(d / "hard_linked.log", d / "other_name.log")) << "the link was broken";
         EXPECT_EQ(fs::hard_link_count(d / "hard_linked.log"), 2u);
     }},
    {"link_loop",
     false,
     [](const fs::path& d) {
         // Two links that point at each other, so following either one never arrives at a file.
         fs::create_symlink("other.log", d / "link_loop.log");
         fs::create_symlink("link_loop.log", d / "other.log");
         return std::string();
     },
     {"--frame-log", "NAME"},
     true,
     "link_loop.log: Too many levels of symbolic links",
     [](const fs::path& d) { EXPECT_TRUE(fs::is_symlink(status_of(d / "link_loop.log"))); }},
    {"protected_link",
     true,
     [](const fs::path& d) {
         // The refusal comes from the kernel. Where this setting is off a plain open would follow
         // the link, so there is nothing to test.
         if (slurp("/proc/sys/fs/protected_symlinks").substr(0, 1) != "1")
             return std::string("the kernel's protected_symlinks is off here");
         const fs::path shared = sticky_directory(d);
         earlier_file(d / "target.log", rw_owner);
         if (chown((d / "target.log").c_str(), user, user) != 0) return std::string("no chown");
         fs::create_symlink(d / "target.log", shared / "protected_link.log");
         // In a sticky directory that anyone may write, the kernel follows a link just for the
         // link's owner or when the directory has the same owner as the link. Here three users are
         // involved: the directory is root's, the link is other_user's and the program runs as
         // `user`. The target is the user's own file, so the link alone is the reason. lchown
         // changes the link, where chown would change the target.
         if (lchown((shared / "protected_link.log").c_str(), other_user, other_user) != 0)
             return std::string("no lchown");
         return std::string();
     },
     {"--frame-log", "shared/protected_link.log"},
     true,
     "protected_link.log: Permission denied",
     [](const fs::path& d) { EXPECT_EQ(slurp(d / "target.log"), earlier); }},
    {"another_users_file_in_a_sticky_directory",
     true,
     [](const fs::path& d) {
         const fs::path p = sticky_directory(d) / "another_users_file_in_a_sticky_directory.log";
         // By its mode 0666 anyone may write this file. In a sticky directory, though, just the
         // owner of the file or of the directory may rename over it or remove it, and `user` is
         // neither.
         earlier_file(p, rw_all);
         return chown(p.c_str(), other_user, other_user) == 0 ? "" : std::string("no chown");
     },
     {"--frame-log", "shared/another_users_file_in_a_sticky_directory.log"},
     true,
     "Operation not permitted",
     [](const fs::path& d) {
         EXPECT_EQ(slurp(d / "shared" / "another_users_file_in_a_sticky_directory.log"), earlier);
     }},
    // As the first process of a PID namespace the program's process number
    // is known; another user who took the names a counter would try in turn
    // blocks nothing.
    {"temporary_names_taken",
     false,
     [](const fs::path& d) {
         // Takes the names for the process numbers 1 to 3 and the counters 0 to 101, which is 3 *
         // 102 = 306 files. A program that tried such names in turn would find them taken.
         for (int pid = 1; pid <= 3; ++pid)
             for (int n = 0; n < 102; ++n)
                 std::ofstream(d / ("temporary_names_taken.log.part-" + std::to_string(pid) + "-" + std::to_string(n)));
         return std::string();
     },
     {"--frame-log", "NAME"},
     false,
     "",
     [](const fs::path& d) {
         expect_new_log(d / "temporary_names_taken.log");
         size_t others = 0;
         // Adds 1 for each name other than the log, so the sum must still be the 306 files from
         // before the run.
         for (const auto& e : fs::directory_iterator(d)) others += e.path().filename() != "temporary_names_taken.log";
         EXPECT_EQ(others, 306u) << "the names of others are theirs";
         // The test ends with a search for names with ".part", which would find these files too.
         // They have to be gone before `after` returns.
         for (const auto& e : fs::directory_iterator(d)) fs::remove(e.path());
     },
     {"unshare", "--pid", "--fork", "--"}},
    {"long_final_name",
     false,
     [](const fs::path&) { return std::string(); },
     {"--frame-log", std::string(246, 'n') + ".log"},
     false,
     "",
     [](const fs::path& d) { expect_new_log(d / (std::string(246, 'n') + ".log")); }},
};

INSTANTIATE_TEST_SUITE_P(outputs, replacing_an_output, testing::ValuesIn(replacements),
                         [](const testing::TestParamInfo<replacement>& info) { return std::string(info.param.name); });

// A short name in a directory whose absolute name is longer than the sound
// library takes: the sound is written all the same.
TEST(long_names, a_sound_file_deep_down_is_written) {
    // Each step adds a slash and 200 letters until the path has at least 1200 characters. A single
    // part stays under the usual limit of 255 for one name, so the directories can be made
    // although the whole path is long.
    fs::path deep = scratch("deep");
    while (deep.string().size() < 1200) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    spawn_options o;
    // The run starts inside the deep directory and is given a short relative name. The length
    // comes in just when that name is turned into an absolute one.
    o.dir = deep;
    o.args = {"--headless", "--data", data, "--seed", "1", "--frames", "10", "--wav", "deep.wav"};
    const spawn_result r = spawn_binary(o);
    EXPECT_EQ(r.code, 0) << r.err;
    std::string why;
    EXPECT_GT(wav_samples(deep / "deep.wav", why), 0) << why;
}

// ---- modules and libraries that are not what the program expects ----

struct module_fault {
    const char* name;
    // Puts the fault where the module is looked for, beside the binary in
    // `bin`; returns a reason to skip, or "".
    std::function<std::string(const fs::path& bin)> make;
    std::string err_has;
};

void PrintTo(const module_fault& c, std::ostream* os) { *os << c.name; }

class faulty_module : public testing::TestWithParam<module_fault> {};

// A copy of the binary with the fault beside it (and nothing in the build
// tree taken instead): one line naming the module, exit 1, never a signal
// or a wait, and no sound file left.
TEST_P(faulty_module, ends_the_start_with_one_line) {
    const module_fault& c = GetParam();
    const fs::path dir = scratch(std::string("module_") + c.name);
    const fs::path bin = dir / "bin";
    fs::create_directory(bin);
    // A real copy, so that "beside the binary" means this directory. Run from the build tree the
    // program would find the good module there.
    fs::copy_file(GOODENOUGH_BINARY, bin / "goodenough");
    const std::string skip = c.make(bin);
    if (!skip.empty()) GTEST_SKIP() << skip;
    spawn_options o;
    o.dir = dir;
    o.binary = (bin / "goodenough").string();
    o.args = {"--headless", "--data", data, "--seed", "1", "--frames", "5", "--wav", "show.wav"};
    // Opening a FIFO in place of the module would block; the limit turns that into a failure.
    o.time_limit = std::chrono::milliseconds(5000);
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("goodenough-opl"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    // Nothing but the directory made here may be left, so show.wav must not exist, not even empty.
    EXPECT_EQ(other_files(dir, {"bin"}), std::vector<std::string>{});
}

// Returns the empty text, which means "do not skip", so that a row can copy and return in one
// statement. The target must not exist yet, or copy_file throws.
std::string copied(const char* from, const fs::path& to) {
    fs::copy_file(from, to);
    return "";
}

// The rows get further and further into the loading. The module of another version is refused by
// its stamp, and the message quotes it; its table, whose first entry is no function, must not be
// used. The module whose entry gives no table carries the right stamp, so it passes that check and
// is refused one step later.
const module_fault module_faults[] = {
    {"not_beside_the_binary", [](const fs::path&) { return std::string(); }, "goodenough-opl.so is not installed"},
    {"another_version", [](const fs::path& bin) { return copied(OTHER_VERSION_OPL, bin / "goodenough-opl.so"); },
     "not this version's module (stamp \"opl 0.9.0 layout 7\""},
    {"truncated",
     [](const fs::path& bin) {
         // The start of the real module is intact, so a look at its first bytes alone would accept
         // it.
         std::ofstream(bin / "goodenough-opl.so", std::ios::binary) << slurp(GOODENOUGH_OPL_MODULE).substr(0, 4000);
         return std::string();
     },
     "truncated"},
    {"a_directory",
     [](const fs::path& bin) {
         fs::create_directory(bin / "goodenough-opl.so");
         return std::string();
     },
     "is a directory"},
    {"a_fifo",
     [](const fs::path& bin) {
         return mkfifo((bin / "goodenough-opl.so").c_str(), 0600) == 0 ? "" : std::string("no FIFO here");
     },
     "not a regular file"},
    {"an_entry_without_a_table", [](const fs::path& bin) { return copied(NULL_ENTRY_OPL, bin / "goodenough-opl.so"); },
     "entry gave no table"},
    // The right module, where another user could have put it instead.
    {"in_a_directory_others_may_write",
     [](const fs::path& bin) {
         // The module is the right one here. Mode 0777 on its directory is the whole fault, since
         // another user could exchange the file.
         fs::permissions(bin, fs::perms::all);
         return copied(GOODENOUGH_OPL_MODULE, bin / "goodenough-opl.so");
     },
     "other users may write"},
    {"of_another_user",
     [](const fs::path& bin) {
         copied(GOODENOUGH_OPL_MODULE, bin / "goodenough-opl.so");
         // Giving a file away needs root. Without it the chown fails and the case is skipped.
         return chown((bin / "goodenough-opl.so").c_str(), user, user) == 0 ? ""
                                                                            : std::string("needs root to give it away");
     },
     "belongs to another user"},
};

INSTANTIATE_TEST_SUITE_P(modules, faulty_module, testing::ValuesIn(module_faults),
                         [](const testing::TestParamInfo<module_fault>& info) { return std::string(info.param.name); });

// Where a module is looked for is no place of the build: the program and its
// modules, installed as they are built, name neither the build tree nor the
// sources.
TEST(module_places, no_built_program_names_the_build_tree) {
#ifndef GOODENOUGH_PACKAGED_BUILD
    GTEST_SKIP() << "this build carries debug information or sanitizer reports, which name the sources";
#endif
    const fs::path built = fs::path(GOODENOUGH_BINARY).parent_path();
    for (const char* file : {"goodenough", "goodenough-opl.so", "goodenough-video.so", "goodenough-desktop.so"}) {
        const std::string bytes = slurp(built / file);
        // A file that could not be read would contain neither path and pass the two checks below,
        // so it has to be ruled out first.
        ASSERT_FALSE(bytes.empty()) << file;
        // The search covers the whole file, NUL bytes included, because std::string::find goes by
        // the length and not by the first NUL.
        EXPECT_EQ(bytes.find(GOODENOUGH_BUILD_TREE), std::string::npos) << file << " names the build tree";
        EXPECT_EQ(bytes.find(GOODENOUGH_SOURCE_TREE), std::string::npos) << file << " names the sources";
    }
}

struct lacking_library {
    const char* name;
    std::vector<std::string> args;
    std::string err_has;
};

void PrintTo(const lacking_library& c, std::ostream* os) { *os << c.name; }

class library_without_its_functions : public testing::TestWithParam<lacking_library> {};

// libpng or libsndfile found under its name but lacking what the writer
// calls: one line before the show, exit 1, nothing left behind.
TEST_P(library_without_its_functions, is_refused_with_one_line) {
    const lacking_library& c = GetParam();
    const fs::path dir = scratch(std::string("lacking_") + c.name);
    spawn_options o;
    o.dir = dir;
    // The loader looks in LD_LIBRARY_PATH before the system's directories, so these libraries are
    // found ahead of complete ones that may be installed. Each of them defines a single function
    // that returns a version.
    o.environment = {std::string("LD_LIBRARY_PATH=") + LACKING_LIBRARIES};
    o.args = {"--headless", "--data", data, "--seed", "1", "--frames", "5"};
    o.args.insert(o.args.end(), c.args.begin(), c.args.end());
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The message has to name the function that was not found, which tells an incomplete library
    // apart from an absent one.
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("press any key"), std::string::npos) << r.out;
    EXPECT_EQ(other_files(dir, {}), std::vector<std::string>{});
}

const lacking_library lacking_libraries[] = {
    {"png_for_a_recording", {"--record", "rec"}, "has no png_create_write_struct"},
    {"sndfile_for_a_sound", {"--wav", "show.wav"}, "has no sf_open_fd"},
};

INSTANTIATE_TEST_SUITE_P(libraries, library_without_its_functions, testing::ValuesIn(lacking_libraries),
                         [](const testing::TestParamInfo<lacking_library>& info) {
                             return std::string(info.param.name);
                         });

// A recording that fails in a directory that was there keeps what was
// there, the earlier sound included, and adds nothing.
TEST(failed_recording, leaves_an_existing_directory_as_it_found_it) {
    const fs::path dir = scratch("failed_recording");
    fs::create_directory(dir / "rec");
    std::ofstream(dir / "rec" / "notes.txt") << "the user's own";
    std::ofstream(dir / "rec" / "audio.wav") << "an earlier run's sound";
    spawn_options o;
    o.dir = dir;
    o.args = {"--headless", "--data", data, "--seed", "1", "--frames", "20", "--record", "rec"};
    // Enough for the first writes and too little for 20 frames, so the recording breaks off after
    // it has put something into the directory.
    o.file_size_limit = 30000;
    const spawn_result r = spawn_binary(o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.code, 1) << r.err;
    // Both names were there before. What the recording added, finished pictures included, must be
    // gone.
    EXPECT_EQ(other_files(dir / "rec", {"notes.txt", "audio.wav"}), std::vector<std::string>{});
    // The new sound is part of the recording, so it may take this name only when the recording
    // succeeds.
    EXPECT_EQ(slurp(dir / "rec" / "audio.wav"), "an earlier run's sound");
}

// music-dump onto a full device: the dump says it could not be written.
TEST(failed_output_dump, a_dump_onto_a_full_device_fails_with_a_line) {
    spawn_options o;
    o.args = {"music-dump", data + "/music.dat"};
    // This device opens normally and refuses what is written. The dump must notice that its output
    // was lost and not end with 0.
    o.stdout_path = "/dev/full";
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "music-dump: cannot write the dump: No space left on device\n");
}

// music-dump | head: the reader has what it wanted; the dump ends quietly.
TEST(failed_output_dump, a_reader_that_went_away_ends_the_dump_quietly) {
    spawn_options o;
    o.args = {"music-dump", data + "/music.dat"};
    // Writing to a pipe without a reader raises SIGPIPE, which would end the process by default,
    // or fails with EPIPE. Both have to be turned into a quiet end with code 0.
    o.stdout_reader_gone = true;
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0) << "SIGPIPE";
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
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
    // The recording keeps its own copy of the sound. Both files come from one run, so they must
    // have the same number of samples.
    EXPECT_EQ(wav_samples(dir / "rec" / "audio.wav", why), samples) << why;
    expect_whole_frame_log(dir / "show.log", 30);
    size_t pictures = 0;
    for (const auto& e : fs::directory_iterator(dir / "rec")) {
        // Skips audio.wav, which lies among the pictures.
        if (e.path().extension() != ".png") continue;
        ++pictures;
        EXPECT_TRUE(png_complete(e.path(), 640, 400, why)) << why;
    }
    EXPECT_EQ(pictures, 30u);
    // Counts what is there with no name allowed for: 30 + 1 = 31. Together with the 30 pictures
    // this leaves room for the sound and nothing more.
    EXPECT_EQ(other_files(dir / "rec", {}).size(), 31u) << "30 frames and the sound, nothing else";
}

// ---- signals ----

std::string signal_name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP"; }

class signal_before_the_prompt : public testing::TestWithParam<int> {};

// Pending from the first instruction: the start-up ends at its first look,
// with 128 + the signal, and the outputs it had opened are abandoned: the
// run never reached its show.
TEST_P(signal_before_the_prompt, ends_the_start_up_at_once_leaving_no_outputs) {
    const int sig = GetParam();
    const fs::path dir = scratch("early_" + signal_name(sig));
    spawn_options o;
    o.dir = dir;
    o.args = {"--headless", "--data", data, "--wav", "show.wav", "--frame-log", "show.log"};
    // Waiting before the program starts, so the result does not depend on how fast the start-up
    // is.
    o.pending_signals = {sig};
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    // 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP. The program ends by itself with this
    // code, so `signal` above is 0.
    EXPECT_EQ(r.code, 128 + sig);
    EXPECT_EQ(r.err, "goodenough: start-up interrupted by " + signal_name(sig) + "\n");
    EXPECT_EQ(r.out.find("press any key"), std::string::npos) << r.out;
    EXPECT_EQ(other_files(dir, {}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(signals, signal_before_the_prompt, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return signal_name(info.param); });

// A signal and the moment to send it, measured in recorded frames and not in time, so that a slow
// machine gets it at the same point of the show.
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
    // The frame limit is far beyond what is shown before the signal arrives, so it is the signal
    // that ends the show.
    o.args = {"--headless", "--seed",   "1",           "--data",   data,       "--frames", "100000",
              "--wav",      "show.wav", "--frame-log", "show.log", "--record", "rec"};
    const fs::path log = dir / "show.log";
    o.while_running = [&](pid_t pid) {
        char name[32];
        // The picture of that frame is the mark: 30 gives "frame_000030.png". Once it exists, that
        // many frames have been recorded.
        std::snprintf(name, sizeof name, "frame_%06d.png", s.after_frames);
        // If the picture does not come within 15 seconds the signal is sent all the same, so that
        // a run that is stuck gets its end and the checks below report it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!fs::exists(dir / "rec" / name) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, s.sig);
    };
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    // 0 and not 128 + the signal, unlike before the prompt: once the show runs, the signal is a
    // normal way to end it.
    EXPECT_EQ(r.code, 0) << r.err;
    // Has to hold before the next line, whose subtraction would wrap for a shorter output.
    ASSERT_GE(r.out.size(), farewell.size());
    EXPECT_EQ(r.out.substr(r.out.size() - farewell.size()), farewell);
    std::string why;
    EXPECT_GT(wav_samples(dir / "show.wav", why), 0) << why;
    EXPECT_GT(wav_samples(dir / "rec" / "audio.wav", why), 0) << why;
    // More frames may pass between the picture and the signal, so the count is left open and just
    // the form of the log is checked.
    expect_whole_frame_log(log, 0);
    const size_t frames = lines_of(slurp(log)).size();
    size_t pictures = 0;
    for (const auto& e : fs::directory_iterator(dir / "rec")) {
        if (e.path().extension() != ".png") continue;
        ++pictures;
        EXPECT_TRUE(png_complete(e.path(), 640, 400, why)) << why;
    }
    // The two captures must stop at the same frame. A shutdown that cut one of them short would
    // leave the numbers apart.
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
    // The pipe stays open but is not read, so the dump does not get an error: it waits.
    o.stdout_stalled = true;
    o.while_stalled = [&](pid_t pid, int stalled) {
        // Once the dump has begun to print, its handlers are in place; the
        // pipe then fills and the dump waits in a write.
        EXPECT_TRUE(test_support::wait_for_bytes(stalled));
        // Gives the dump time to fill the pipe and block, so that the signal meets it inside a
        // write.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(pid, sig);
    };
    o.time_limit = std::chrono::milliseconds(5000);
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.signal, 0);
    // A subcommand has no show to close, so the code is 128 + the signal here, as in the start-up.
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
    // The same options run a second time with a console. The seed and the frame count stay equal,
    // so the sound must come out equally long.
    o.stdout_reader_gone = false;
    // The last argument is the name after --wav. A new name keeps the first file for the
    // comparison.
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
    // The text after "@" is the name in the directory of the case; "@zero" stands for /dev/zero.
    std::vector<std::string> args;  // "@fifo", "@dir", "@empty" stand for files the test makes
    int code;
    std::string err;  // "@" stands for the file's name
};

void PrintTo(const special_input& c, std::ostream* os) { *os << c.name; }

class special_subcommand_input : public testing::TestWithParam<special_input> {};

TEST_P(special_subcommand_input, ends_at_once_with_a_line_naming_it) {
    const special_input& c = GetParam();
    const fs::path dir = scratch(c.name);
    // All three files are made for each row, whichever one it uses.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "dir");
    std::ofstream(dir / "empty").close();
    spawn_options o;
    std::string file;
    for (const std::string& a : c.args) {
        // Remembers the full path, because the expected message names the file exactly as it was
        // given on the command line.
        if (a[0] == '@') file = a == "@zero" ? "/dev/zero" : (dir / a.substr(1)).string();
        o.args.push_back(a[0] == '@' ? file : a);
    }
    o.dir = dir;
    o.time_limit = std::chrono::milliseconds(5000);
    const spawn_result r = spawn_binary(o);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.code, c.code);
    std::string err = c.err;
    // Replaces the first "@" of the expected line. Each row needs one: without it find gives npos
    // and replace throws.
    err.replace(err.find('@'), 1, file);
    EXPECT_EQ(r.err, err);
}

// The exit codes are those of the same faults in a show: 255 for a model, 1 for music and
// pictures.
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
    // Just "not 0", because the text is what these cases are about.
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << r.err;
    EXPECT_LT(r.err.size(), 200u) << "no bound of hundreds of digits";
    // This is the first line of the start-up log. Without it the refusal came from reading the
    // command line.
    EXPECT_EQ(r.out.find("init demosystem"), std::string::npos) << "nothing started";
    EXPECT_TRUE(fs::is_empty(dir));
}

// "000" is zero as well, so the value counts and not its spelling. In the last row x.pcx does not
// exist either, yet the message is about the output: the names are checked before the input is
// opened.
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
