// The real binary against data directories that are missing, unreadable or
// full of wrong files: each ends with one clear line and its designed exit
// code, or plays on as designed, and never with a crash or a sanitizer
// report. Every case starts from a copy of the built data and spoils it.
#include <gtest/gtest.h>

#include "run_binary.h"

#include <regex.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using test_support::run_result;
using test_support::slurp;

// Replaces the file, or makes it when it is not there. The stream is a temporary, so it is flushed
// and closed at the end of this statement and the bytes are on disk before the binary starts.
// Binary mode keeps them as given.
void spit(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// --data keeps the binary from looking for an installed data directory
// when music.dat is missing here.
run_result run_in(const fs::path& dir, const std::string& args, bool here = true) {
    // With `here` the arguments become, for example, "--data . --headless". A case that gives its
    // own --data passes false, so that the option is not there twice.
    return test_support::run_binary(dir, (here ? "--data . " : "") + args);
}

// A fresh copy of the built data.
fs::path data_copy(const std::string& name) {
    // The process number keeps test programs that run at the same time apart, and the case name
    // does so for the cases of one program. A directory left by an earlier process with the same
    // number is removed first.
    const fs::path dir = fs::temp_directory_path() / ("goodenough_bad_data_" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    // fs::copy without options throws when the target exists, so the directory has to be empty
    // here. The copies are files of their own: what a case spoils does not reach the built data.
    for (const auto& entry : fs::directory_iterator(GOODENOUGH_DATA))
        fs::copy(entry.path(), dir / entry.path().filename());
    return dir;
}

// The standard fixes the sequence of mt19937 for a given seed, so a case gets the same bytes in
// every run and a failure can be repeated. Each byte is the low eight bits of one 32-bit draw.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// One triangle, or three positions and the given face lines.
std::string triangle_obj(const std::string& face = "f 1 2 3\n") { return "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + face; }

// Starts a file with the eight signature bytes and appends the two parts as they are. Both are
// std::string because they hold NUL bytes: callers build them with an explicit length, as in
// std::string("\3\0\0\0", 4), which a plain literal would cut at the first NUL.
std::string dro_header(const std::string& version, const std::string& rest) { return "DBRAWOPL" + version + rest; }

// The console log up to the step where a case stops. Each of the next constants extends the one
// before, in the order of the start-up: models, pictures, music. A case that expects
// log_to_pictures thus also proves that the models were loaded and that the music was not reached.
const std::string log_to_models = "init demosystem\nXMS free memory: 15359K\nXMS after alloc: 14396K\n";
const std::string log_to_pictures = log_to_models + "allocating coremem\nloading pcx...\n";
const std::string log_to_music = log_to_pictures + "allocating screens\nopen music.dat\n";
// The last line of a show that ran to its end. Cases that play on compare just this ending.
const std::string farewell = "Remember: you are good enough.\n";

// One way to spoil the data and the end it must lead to. The test below copies the data, calls
// `spoil` on the copy, runs the binary there and compares the exit code and both streams.
struct bad_data_case {
    // Names the directory of the case and the test itself, so it must be unique and hold nothing
    // but letters, digits and underscores.
    const char* name;
    std::function<void(const fs::path&)> spoil;
    const char* args;
    // The value 3 also selects how `err` is compared: as the start of the assertion line instead
    // of as the whole stream.
    int code;
    std::string out_ends_with;  // the console log ends with this
    // The error stream: exactly this, or for an abnormal termination (code 3)
    // the assertion line up to its line number, then the termination line.
    std::string err;
    // Text that must stand somewhere in the console log. The empty default is found at position 0,
    // so cases that leave it out pass that check.
    std::string out_contains = "";
};

// GoogleTest prints a parameter through this function; without it a struct is shown as a dump of
// its bytes.
void PrintTo(const bad_data_case& c, std::ostream* os) { *os << c.name; }

// The last n characters, or the whole string when it is not longer than n. The comparison of sizes
// comes first because s.size() - n is unsigned and would wrap: for 3 characters and n = 5 the
// result is the 3 characters.
std::string ends(const std::string& s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; }

class bad_data : public testing::TestWithParam<bad_data_case> {};

// Copies, spoils and runs in that order, then compares the exit code, the end of the console log
// and the error stream. The failure messages carry the streams, since the exit code alone does not
// tell which step went wrong.
TEST_P(bad_data, ends_with_its_designed_line_and_code) {
    const bad_data_case& c = GetParam();
    const fs::path dir = data_copy(c.name);
    c.spoil(dir);
    const run_result r = run_in(dir, c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_EQ(ends(r.out, c.out_ends_with.size()), c.out_ends_with) << r.out;
    // The line number in an assertion changes with the source, so the text before it is compared
    // literally and the expression below checks the rest.
    if (c.code == 3) {
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        regex_t re;
        // Without REG_NEWLINE, ^ and $ match just the two ends of the whole text. The error stream
        // must therefore be these two lines with nothing before, between or after them.
        ASSERT_EQ(regcomp(&re, "^Assertion failed: [^\n]*, line [0-9]+\nAbnormal program termination\n$",
                          REG_EXTENDED | REG_NOSUB),
                  0);
        EXPECT_EQ(regexec(&re, r.err.c_str(), 0, nullptr, 0), 0) << r.err;
        regfree(&re);
    } else {
        // The whole stream is compared: an empty `err` in the table demands a silent one.
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_NE(r.out.find(c.out_contains), std::string::npos) << r.out;
    // "Sanitizer" is part of the names in the reports of the address, leak and thread sanitizers;
    // "runtime error" is the wording of the undefined-behaviour one.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

void remove_file(const fs::path& dir, const char* name) { fs::remove(dir / name); }

// A FIFO nobody writes: opening it for reading the usual way blocks for ever.
void make_fifo(const fs::path& dir, const char* name) {
    fs::remove(dir / name);
    // mkfifo fails when the name exists, hence the removal before it. A failed ASSERT returns from
    // this helper alone: the test is marked as failed, but its caller goes on.
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0644), 0);
}

// A file that never ends.
void link_to_zeros(const fs::path& dir, const char* name) {
    fs::remove(dir / name);
    // The link itself is an ordinary entry of the directory. The cases expect "not a regular
    // file", so the check has to judge what the link leads to.
    fs::create_symlink("/dev/zero", dir / name);
}

// Gives the text before the line number, for example "Assertion failed: f0 >= 0, file imfplay,
// line ". The conditions in the table follow from three positions: "f -4 1 2" counts back from the
// end to 3 - 4 = -1, below 0, and "f 1 2 4" gives the zero-based index 3, which is not below 3.
std::string assertion(const char* condition, const char* module) {
    return std::string("Assertion failed: ") + condition + ", file " + module + ", line ";
}

// Exit codes follow the step that fails: 255 for a model, 1 for a picture or the music, 3 for an
// assertion and 0 when the show plays on. triangle_obj() without an argument is four lines of 8
// bytes, 32 in total, which is why the cases about file length subtract 32. In line_too_long "# "
// and 4093 letters make 4095 characters, the first length that `p_len < 4095` refuses.
const bad_data_case cases[] = {
    {"empty_directory",
     [](const fs::path& d) {
         // The directory is made again at once because the run starts in it. Of the files that are
         // gone the error names tornimp.obj, the first one the start-up opens.
         fs::remove_all(d);
         fs::create_directories(d);
     },
     "--headless", 255, log_to_models, "load_text_file: cannot open tornimp.obj: No such file or directory\n"},
    {"missing_music", [](const fs::path& d) { remove_file(d, "music.dat"); }, "--headless", 1, log_to_music,
     "goodenough: cannot play music.dat: No such file or directory\n"},
    {"empty_music", [](const fs::path& d) { spit(d / "music.dat", ""); }, "--headless", 1, log_to_music,
     "goodenough: cannot play music.dat: it ends inside its header\n"},
    {"one_byte_music", [](const fs::path& d) { spit(d / "music.dat", "x"); }, "--headless", 1, log_to_music,
     "goodenough: cannot play music.dat: it ends inside its header\n"},
    {"music_is_a_directory",
     [](const fs::path& d) {
         // The file has to go first: a directory cannot be made under a name that is taken.
         remove_file(d, "music.dat");
         fs::create_directory(d / "music.dat");
     },
     "--headless", 1, log_to_music, "goodenough: cannot play music.dat: is a directory\n"},
    {"music_is_a_fifo", [](const fs::path& d) { make_fifo(d, "music.dat"); }, "--headless", 1, log_to_music,
     "goodenough: cannot play music.dat: not a regular file\n"},
    {"music_never_ends", [](const fs::path& d) { link_to_zeros(d, "music.dat"); }, "--headless", 1, log_to_music,
     "goodenough: cannot play music.dat: not a regular file\n"},
    {"dro_unknown_version",
     [](const fs::path& d) { spit(d / "music.dat", dro_header(std::string("\3\0\0\0", 4), std::string(20, '\0'))); },
     "--headless", 1, log_to_music + "unsupported DRO version!\n", ""},
    {"dro_cut_inside_the_version",
     [](const fs::path& d) { spit(d / "music.dat", dro_header(std::string("\2\0", 2), "")); }, "--headless", 1,
     log_to_music + "unsupported DRO version!\n", ""},
    {"dro2_compressed",
     [](const fs::path& d) {
         spit(d / "music.dat",
              dro_header(std::string("\2\0\0\0", 4), std::string(9, '\0') + std::string("\0\1\x7e\x7f\0", 5)));
     },
     "--headless", 1, log_to_music + "unsupported DRO 2.0 flags!\n", ""},
    {"dro2_code_map_cut_short",
     [](const fs::path& d) {
         // The byte 9 announces nine entries of the code map and two follow, so the file ends
         // where the header still goes on.
         spit(d / "music.dat",
              dro_header(std::string("\2\0\0\0", 4), std::string(9, '\0') + std::string("\0\0\x7e\x7f\x09\1\2", 7)));
     },
     "--headless", 1, log_to_music, "goodenough: cannot play music.dat: it ends inside its header\n"},
    // Random bytes that do not start with 00 00 or "DB" are IMF type 1 by
    // the format rules: the show plays them.
    {"random_bytes_as_music", [](const fs::path& d) { spit(d / "music.dat", "\x11" + random_bytes(4000, 7)); },
     "--headless --frames 30", 0, farewell, "", "\nIMF type 1 file\n"},
    {"truncated_picture", [](const fs::path& d) { spit(d / "lo1.pcx", slurp(d / "lo1.pcx").substr(0, 500)); },
     "--headless", 1, log_to_pictures, "load_pcx: lo1.pcx ends before its pixels and palette\n"},
    {"picture_without_its_palette",
     [](const fs::path& d) {
         // One byte off the end is enough to be refused: the check is about the last byte of the
         // palette, not about a rough size.
         const std::string p = slurp(d / "credits.pcx");
         spit(d / "credits.pcx", p.substr(0, p.size() - 1));
     },
     "--headless", 1, log_to_pictures, "load_pcx: credits.pcx ends before its pixels and palette\n"},
    {"empty_picture", [](const fs::path& d) { spit(d / "sk3.pcx", ""); }, "--headless", 1, log_to_pictures,
     "load_pcx: sk3.pcx ends before its pixels and palette\n"},
    {"picture_longer_than_fb",
     [](const fs::path& d) {
         const std::string p = slurp(d / "citybg.pcx");
         // Pads with zeros to one byte past the limit: a picture of 20000 bytes would get 44001
         // more. The built picture has to be shorter than that, because the difference is unsigned
         // and would otherwise become a huge count.
         spit(d / "citybg.pcx", p + std::string(64001 - p.size(), '\0'));
     },
     "--headless", 1, log_to_pictures, "load_pcx: citybg.pcx is 64001 bytes, longer than 64000\n"},
    // Exactly the size of fb is still a picture; the bytes after the
    // palette are never looked at.
    {"picture_as_long_as_fb",
     [](const fs::path& d) {
         const std::string p = slurp(d / "citybg.pcx");
         // The same padding to exactly 64000, the longest file that is accepted. Together the two
         // cases pin the limit from both sides.
         spit(d / "citybg.pcx", p + std::string(64000 - p.size(), '\0'));
     },
     "--headless --frames 5", 0, farewell, ""},
    {"missing_picture", [](const fs::path& d) { remove_file(d, "skymask.pcx"); }, "--headless", 1, log_to_pictures,
     "load_pcx: cannot open skymask.pcx: No such file or directory\n"},
    {"picture_is_a_directory",
     [](const fs::path& d) {
         remove_file(d, "sea.pcx");
         fs::create_directory(d / "sea.pcx");
     },
     "--headless", 1, log_to_pictures, "load_pcx: cannot open sea.pcx: is a directory\n"},
    {"picture_is_a_fifo", [](const fs::path& d) { make_fifo(d, "lo1.pcx"); }, "--headless", 1, log_to_pictures,
     "load_pcx: cannot open lo1.pcx: not a regular file\n"},
    {"picture_never_ends", [](const fs::path& d) { link_to_zeros(d, "citybg.pcx"); }, "--headless", 1, log_to_pictures,
     "load_pcx: cannot open citybg.pcx: not a regular file\n"},
    {"missing_model", [](const fs::path& d) { remove_file(d, "arkku.obj"); }, "--headless", 255, log_to_models,
     "load_text_file: cannot open arkku.obj: No such file or directory\n"},
    {"model_is_a_directory",
     [](const fs::path& d) {
         remove_file(d, "tornimp.obj");
         fs::create_directory(d / "tornimp.obj");
     },
     "--headless", 255, log_to_models, "load_text_file: cannot open tornimp.obj: is a directory\n"},
    {"model_is_a_fifo", [](const fs::path& d) { make_fifo(d, "tornimp.obj"); }, "--headless", 255, log_to_models,
     "load_text_file: cannot open tornimp.obj: not a regular file\n"},
    {"model_never_ends", [](const fs::path& d) { link_to_zeros(d, "arkku.obj"); }, "--headless", 255, log_to_models,
     "load_text_file: cannot open arkku.obj: not a regular file\n"},
    {"empty_model", [](const fs::path& d) { spit(d / "arkku.obj", ""); }, "--headless", 255,
     log_to_models + "failed to load & conv 3d model\n", ""},
    {"model_without_a_line_end", [](const fs::path& d) { spit(d / "arkku.obj", "v 0 0 0"); }, "--headless", 255,
     log_to_models + "failed to load & conv 3d model\n", ""},
    {"six_corner_face", [](const fs::path& d) { spit(d / "tornimp.obj", triangle_obj("f 1 2 3 1 2 3\n")); },
     "--headless", 3, log_to_models, assertion("3 * num_f < TINYOBJ_MAX_FACES_PER_F_LINE", "tobj")},
    {"line_too_long", [](const fs::path& d) { spit(d / "tornimp.obj", "# " + std::string(4093, 'x') + "\n"); },
     "--headless", 3, log_to_models, assertion("p_len < 4095", "tobj")},
    {"too_many_lines",
     [](const fs::path& d) {
         std::string text = triangle_obj();
         // The triangle is 4 lines, and 335 comment lines make it 339, the number in the expected
         // message. Lines without a statement count towards the limit of 334 as well.
         for (int i = 0; i < 335; ++i) text += "#\n";
         spit(d / "arkku.obj", text);
     },
     "--headless", 255, log_to_models + "failed to load & conv 3d model\n",
     "TINYOBJ: 339 lines, more than the 334 a model may have\n"},
    {"model_file_too_long",
     [](const fs::path& d) { spit(d / "arkku.obj", triangle_obj() + std::string(65535 - 32, ' ')); }, "--headless", 255,
     log_to_models, "load_text_file: arkku.obj is 65535 bytes, a model must be shorter than 65535\n"},
    {"model_file_just_short_enough",
     [](const fs::path& d) { spit(d / "arkku.obj", triangle_obj() + std::string(65534 - 32, ' ')); },
     "--headless --frames 5", 0, farewell, ""},
    {"position_before_the_first", [](const fs::path& d) { spit(d / "tornimp.obj", triangle_obj("f -4 1 2\n")); },
     "--headless", 3, log_to_models, assertion("f0 >= 0", "imfplay")},
    {"position_past_the_last", [](const fs::path& d) { spit(d / "tornimp.obj", triangle_obj("f 1 2 4\n")); },
     "--headless", 3, log_to_models, assertion("f2 < (int)attrib.num_vertices", "imfplay")},
    {"normal_past_the_last",
     [](const fs::path& d) { spit(d / "tornimp.obj", triangle_obj("vn 0 0 1\nf 1//1 2//1 3//2\n")); }, "--headless", 3,
     log_to_models, assertion("f2 < (int)attrib.num_normals", "imfplay")},
    // A model with no faces is a model with no triangles: scene 6 shows it.
    {"model_without_faces", [](const fs::path& d) { spit(d / "tornimp.obj", "v 0 0 0\nv 1 0 0\n"); },
     "--headless --frames 30 6", 0, farewell, ""},
    {"missing_material_library", [](const fs::path& d) { remove_file(d, "tornimp.mtl"); }, "--headless --frames 5", 0,
     farewell, "TINYOBJ: Failed to parse .mtl file: tornimp.mtl\n"},
    // A material library is optional data: whatever stands in its place,
    // the show plays on after one line, at once.
    {"material_library_is_a_fifo", [](const fs::path& d) { make_fifo(d, "tornimp.mtl"); }, "--headless --frames 5", 0,
     farewell, "TINYOBJ: Failed to parse .mtl file: tornimp.mtl\n"},
    {"material_library_never_ends", [](const fs::path& d) { link_to_zeros(d, "arkku.mtl"); }, "--headless --frames 5",
     0, farewell, "TINYOBJ: Failed to parse .mtl file: arkku.mtl\n"},
    {"material_library_too_long", [](const fs::path& d) { spit(d / "arkku.mtl", std::string(65535, '#')); },
     "--headless --frames 5", 0, farewell,
     "TINYOBJ: arkku.mtl is 65535 bytes, a material library must be shorter than 65535\n"
     "TINYOBJ: Failed to parse .mtl file: arkku.mtl\n"},
    {"material_library_just_short_enough", [](const fs::path& d) { spit(d / "arkku.mtl", std::string(65534, '#')); },
     "--headless --frames 5", 0, farewell, ""},
    // A name from the model file cannot retitle or clear the terminal.
    {"material_library_name_with_escapes",
     [](const fs::path& d) { spit(d / "tornimp.obj", "mtllib \x1b]0;owned\x07\x1b[2J.mtl\n" + triangle_obj()); },
     "--headless --frames 5", 0, farewell, "TINYOBJ: Failed to parse .mtl file: \\e]0;owned\\x07\\e[2J.mtl\n"},
    // Random bytes hold no statement the parser knows: a model without
    // triangles.
    {"random_bytes_as_model", [](const fs::path& d) { spit(d / "arkku.obj", random_bytes(3000, 11)); },
     "--headless --frames 5", 0, farewell, ""},
    {"random_bytes_as_material_library", [](const fs::path& d) { spit(d / "arkku.mtl", random_bytes(3000, 13)); },
     "--headless --frames 5", 0, farewell, ""},
};

// The test names end in the case name instead of a running number, so a filter for one case still
// fits after rows are added to the table.
INSTANTIATE_TEST_SUITE_P(directories, bad_data, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<bad_data_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(bad_data_directory, a_data_directory_that_does_not_exist_is_named) {
    // The copy itself is left whole and is just where the run starts, so the bad --data is the one
    // reason to fail. The console must be empty: the directory is checked before the first line of
    // the start-up log is printed.
    const fs::path dir = data_copy("missing_directory");
    const run_result r = run_in(dir, "--headless --data ./not-there", false);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "goodenough: cannot use the data directory ./not-there: No such file or directory\n");
}

}  // namespace
