// Start-up as a user meets it: the binary in a scratch directory, its
// console log and its exit code.
#include <gtest/gtest.h>

#include "case_name.h"
#include "full_match.h"
#include "run_binary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using test_support::run_result;

// Relative names in args resolve from dir, which is why the recording test below can look for rec
// and frames.log under its own scratch directory.
run_result run_in(const fs::path& dir, const std::string& args) { return test_support::run_binary(dir, args); }

// The process id keeps test processes that run at the same time apart, and the removal clears what
// an earlier call with the same name left. The first_scene arguments 2, p, 9 and -p all ask for
// first_2, so each has to start without the previous frames.log.
fs::path scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("goodenough_startup_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(startup, no_xms_driver_ends_with_the_detection_code) {
    const run_result r = run_in(scratch("noxms"), "--headless --xms-kb 0");
    EXPECT_EQ(r.code, 1);
    // The comparison is exact: no newline follows BL_Info=0, and any further output fails the
    // test.
    EXPECT_EQ(r.out, "init demosystem\nXMS_Install fails. error type: BL_Info=0");
}

TEST(startup, an_empty_directory_stops_at_the_first_model) {
    const run_result r = run_in(scratch("empty"), "--headless");
    // POSIX keeps only the low eight bits of an exit status, so an exit value of -1 would also
    // show up as 255.
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, "init demosystem\nXMS free memory: 15359K\nXMS after alloc: 14396K\n");
}

// A copy of the built data directory (links), less the named files.
fs::path data_without(const std::string& name, const std::vector<std::string>& left_out) {
    // The directory must be empty, since create_symlink throws when the name already exists.
    // GOODENOUGH_DATA has to be an absolute path: the entry paths begin with it, and a relative
    // link target would be resolved from the scratch directory.
    const fs::path dir = scratch(name);
    for (const auto& entry : fs::directory_iterator(GOODENOUGH_DATA)) {
        const std::string file = entry.path().filename().string();
        if (std::find(left_out.begin(), left_out.end(), file) == left_out.end())
            fs::create_symlink(entry.path(), dir / file);
    }
    return dir;
}

TEST(startup, a_complete_data_directory_gives_the_whole_log) {
    const run_result r = run_in(GOODENOUGH_DATA, "--headless --frames 1 --seed 1");
    EXPECT_EQ(r.code, 0);
    // This is a pattern, so each literal dot stands in brackets. Only the free core memory may
    // vary between machines; the XMS figures are fixed.
    const char* log =
        "init demosystem\n"
        "XMS free memory: 15359K\n"
        "XMS after alloc: 14396K\n"
        "allocating coremem\n"
        "loading pcx[.][.][.]\n"
        "allocating screens\n"
        "open music[.]dat\n"
        "IMF type 1 file\n"
        "core mem free: [0-9]+\n"
        "press any key to start the demo\n"
        "Remember: you are good enough[.]\n";
    EXPECT_TRUE(full_match(r.out, log)) << r.out;
}

TEST(startup, without_music_the_log_ends_at_the_music_file) {
    const run_result r = run_in(data_without("nomusic", {"music.dat"}), "--headless");
    EXPECT_EQ(r.code, 1);
    const std::string tail = "open music.dat\n";
    // The sizes are unsigned. Output shorter than the 15 characters of tail would make the
    // subtraction below wrap to a huge position, and substr would throw instead of giving a
    // readable failure.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
}

struct first_scene_case {
    const char* argument;
    int first_scene;
};
void PrintTo(const first_scene_case& c, std::ostream* os) { *os << '"' << c.argument << '"'; }

class first_scene : public testing::TestWithParam<first_scene_case> {};

TEST_P(first_scene, the_argument_chooses_where_the_show_starts) {
    const first_scene_case& c = GetParam();
    const fs::path log = scratch(std::string("first_") + std::to_string(c.first_scene)) / "frames.log";
    // The "--" lets -p through as an argument instead of an option.
    const run_result r = run_in(
        GOODENOUGH_DATA, "--headless --frames 2 --seed 1 --frame-log '" + log.string() + "' -- '" + c.argument + "'");
    EXPECT_EQ(r.code, 0);
    std::ifstream in(log);
    uint32_t frame = 0;
    int32_t ticks = 0;
    // No case expects -1, so a missing or empty log fails: the reads then leave this value
    // untouched. Only the first record is read, because later frames say nothing about the start.
    int scene = -1;
    in >> frame >> ticks >> scene;
    EXPECT_EQ(scene, c.first_scene) << c.argument;
}

// The digits 0 to 8 select the scene of the same number; p, 9 and -p all end up at scene 2.
INSTANTIATE_TEST_SUITE_P(arguments, first_scene,
                         testing::Values(first_scene_case{"0", 0}, first_scene_case{"1", 1}, first_scene_case{"2", 2},
                                         first_scene_case{"3", 3}, first_scene_case{"4", 4}, first_scene_case{"5", 5},
                                         first_scene_case{"6", 6}, first_scene_case{"7", 7}, first_scene_case{"8", 8},
                                         first_scene_case{"p", 2}, first_scene_case{"9", 2}, first_scene_case{"-p", 2}),
                         [](const testing::TestParamInfo<first_scene_case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique, so -p cannot be used as it stands and
                             // must not collide with p.
                             return "arg_" + spelled_name(info.param.argument);
                         });

// The name serves as test name, printed value and part of the scratch directory, so it must be
// unique and fit for all three. err_has is a substring of the error output, not the whole of it.
struct command_line_case {
    const char* name;
    std::string args;  // DATA: the built data directory
    int code;
    std::string err_has;
};

void PrintTo(const command_line_case& c, std::ostream* os) { *os << c.name; }

class command_line : public testing::TestWithParam<command_line_case> {};

// What the user typed comes back escaped (a name cannot retitle the
// terminal), every usage error ends alike, and "--" ends the options.
TEST_P(command_line, is_answered_as_documented) {
    const command_line_case& c = GetParam();
    std::string args = c.args;
    // Each round searches from the front again and the loop ends when no DATA is left, so the path
    // put in must not contain that word itself.
    for (size_t at; (at = args.find("DATA")) != std::string::npos;)
        args.replace(at, 4, std::string("'") + GOODENOUGH_DATA + "'");
    const run_result r = run_in(scratch(std::string("command_line_") + c.name), args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << "a raw bell reached the terminal";
}

// Code 2 marks a command line that is refused as such, code 1 a well-formed one whose file or
// directory cannot be used. The escape byte is expected back as the two characters \e and the bell
// as the four characters \x07. A hex escape takes in every hex digit after it, so the next
// character in a literal must not be one.
const command_line_case command_lines[] = {
    {"escapes_a_data_directory", "--headless --data '/no/such\x1b]0;t\x07'", 1, "/no/such\\e]0;t\\x07"},
    {"escapes_a_sound_name", "--headless --data DATA --wav '/no/such\x1b/x.wav'", 1, "/no/such\\e/x.wav"},
    {"escapes_a_value_in_a_usage_error", "--opl 'x\x1b]0;t\x07'", 2, "x\\e]0;t\\x07 not in"},
    {"a_number_that_is_none", "--frames abc", 2, "Run with --help for more information."},
    {"a_number_out_of_range", "--scale 99", 2, "Run with --help for more information."},
    {"a_subcommand_without_its_file", "music-dump", 2, "Run with --help for more information."},
    {"a_serial_rate_without_a_board", "--headless --data DATA --opl-baud 57600", 2, "--opl-baud needs --opl serial:"},
};

INSTANTIATE_TEST_SUITE_P(words, command_line, testing::ValuesIn(command_lines),
                         [](const testing::TestParamInfo<command_line_case>& info) {
                             return std::string(info.param.name);
                         });

// "--" ends the options, as with other tools; it is no option of its own.
TEST(startup, double_dash_is_no_unknown_option) {
    // The path is joined by literal concatenation, so GOODENOUGH_DATA must expand to a string
    // literal.
    const run_result r = run_in(scratch("double_dash"), "--headless --data '" GOODENOUGH_DATA "' --frames 2 -- 7");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
}

TEST(startup, the_last_scene_alone_ends_the_show_normally) {
    // No --frames limit is passed, so the show has to reach its closing line by itself.
    const run_result r = run_in(GOODENOUGH_DATA, "--headless --seed 1 7");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("press any key to start the demo\nRemember: you are good enough.\n"), std::string::npos)
        << r.out;
}

TEST(startup, a_recording_holds_every_frame_and_the_same_sound_as_the_wav) {
    const fs::path dir = scratch("record");
    const run_result r = run_in(dir, std::string("--headless --seed 1 --frames 30 --data '") + GOODENOUGH_DATA +
                                         "' --record rec --wav show.wav --frame-log frames.log");
    // Listing rec below would throw if the run had not created it, so a failed run stops here.
    ASSERT_EQ(r.code, 0) << r.out;
    size_t pngs = 0;
    for (const auto& entry : fs::directory_iterator(dir / "rec"))
        if (entry.path().extension() == ".png") ++pngs;
    EXPECT_EQ(pngs, 30u);
    // Together with the count this rules out numbering from 0, where the thirtieth file would be
    // frame_000029.png.
    EXPECT_TRUE(fs::exists(dir / "rec" / "frame_000030.png"));
    EXPECT_TRUE(fs::exists(dir / "frames.log"));  // relative names are the user's, not the data directory's
    std::ifstream a(dir / "show.wav", std::ios::binary), b(dir / "rec" / "audio.wav", std::ios::binary);
    // The extra parentheses keep the compiler from reading this as a function declaration.
    const std::string wav((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string recorded((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    // Two missing files would compare equal below, so a minimum size comes first. The
    // multiplications run before the division: 2982960 / 71 gives 42013, plus 44 makes 42057
    // bytes, whereas 30u / 71u alone would be 0.
    EXPECT_GT(wav.size(), 44u + 2u * 49716u * 30u / 71u);
    EXPECT_EQ(wav, recorded);
}

TEST(startup, output_options_that_cannot_work_are_refused) {
    const fs::path dir = scratch("refused");
    EXPECT_EQ(run_in(dir, std::string("--wav x.wav --data '") + GOODENOUGH_DATA + "'").code, 1);
    EXPECT_EQ(run_in(dir, "--headless --data /nonexistent/goodenough").code, 1);
    // An empty directory alone ends with 255, as tested above, so a 1 here shows that the log path
    // is refused before the models are loaded.
    EXPECT_EQ(run_in(dir, "--headless --frame-log /nonexistent/dir/f.log").code, 1);
}

}  // namespace
