// Opening outside files and putting outputs in place: what a name may point
// at (a FIFO nobody writes, a device that never ends, a directory), and what
// a failed or finished output leaves behind.
#include "common/files.h"
#include "case_name.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("goodenough_files_" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct input_case {
    const char* name;
    const char* kind;  // "file", "fifo", "dir", "zero", "missing"
    bool opens;
    const char* why;
};

void PrintTo(const input_case& c, std::ostream* os) { *os << c.name; }

class regular_input : public testing::TestWithParam<input_case> {};

// Each open returns at once: a FIFO without a writer must not block it.
TEST_P(regular_input, opens_only_regular_files_and_says_why_not) {
    const input_case& c = GetParam();
    const fs::path dir = scratch(c.name);
    fs::path path = dir / "input";
    const std::string kind = c.kind;
    if (kind == "file") std::ofstream(path) << "bytes";
    if (kind == "fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    }
    if (kind == "dir") fs::create_directory(path);
    if (kind == "zero") path = "/dev/zero";
    std::string why;
    std::FILE* f = open_regular_file(path.c_str(), &why);
    EXPECT_EQ(f != nullptr, c.opens) << why;
    if (f) {
        char bytes[8] = {};
        EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, f), 5u) << "the whole file, read as usual once open";
        std::fclose(f);
    } else {
        EXPECT_EQ(why, c.why);
    }
}

const input_case input_cases[] = {
    {"regular_file", "file", true, ""},
    {"fifo_without_a_writer", "fifo", false, "not a regular file"},
    {"directory", "dir", false, "is a directory"},
    {"endless_device", "zero", false, "not a regular file"},
    {"missing", "missing", false, "No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(kinds, regular_input, testing::ValuesIn(input_cases),
                         [](const testing::TestParamInfo<input_case>& info) { return std::string(info.param.name); });

struct name_case {
    const char* raw;
    const char* shown;
};
void PrintTo(const name_case& c, std::ostream* os) { *os << c.shown; }

class printable : public testing::TestWithParam<name_case> {};

TEST_P(printable, escapes_every_control_and_keeps_text) { EXPECT_EQ(printable_name(GetParam().raw), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    names, printable,
    testing::Values(name_case{"tornimp.mtl", "tornimp.mtl"},
                    name_case{"\x1b]0;owned\x07\x1b[2J.mtl", "\\e]0;owned\\x07\\e[2J.mtl"},
                    name_case{"a\nb\tc\rd\\e", "a\\nb\\tc\\rd\\\\e"}, name_case{"\x7f\x01", "\\x7f\\x01"},
                    name_case{"m\xc3\xa4t\xc3\xb6.mtl", "m\xc3\xa4t\xc3\xb6.mtl"},  // UTF-8 text stays
                    name_case{"\xe2\x82\xac \xf0\x9f\x8e\xb5", "\xe2\x82\xac \xf0\x9f\x8e\xb5"},
                    name_case{"\xc2\x9b"
                              "2J",
                              "\\xc2\\x9b2J"},  // a C1 control (CSI)
                    name_case{"\x9b"
                              "2J",
                              "\\x9b2J"},                                               // a bare 8-bit CSI
                    name_case{"\xe2\x82", "\\xe2\\x82"},                                // cut at the end
                    name_case{"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"}),  // overlong, surrogate
    [](const testing::TestParamInfo<name_case>& info) { return spelled_name(info.param.raw); });

TEST(output_file, is_put_in_place_only_when_committed) {
    const fs::path dir = scratch("commit");
    const fs::path final_name = dir / "out.log";
    std::ofstream(final_name) << "the old file";
    std::string error;
    {
        output_file out;
        ASSERT_TRUE(out.begin(final_name.string(), error)) << error;
        EXPECT_NE(out.path(), final_name.string());
        std::ofstream(out.path()) << "half";
        // Abandoned with the object: the old file stays, nothing else.
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    std::ifstream old(final_name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "the old file");

    output_file out;
    ASSERT_TRUE(out.begin(final_name.string(), error)) << error;
    std::ofstream(out.path()) << "whole";
    ASSERT_TRUE(out.commit(error)) << error;
    std::ifstream now(final_name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "whole");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // The mode a plain create gives, not mkstemp's private one.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(final_name).permissions()) & 0777, 0666 & ~mask);
}

struct link_case {
    const char* name;
    const char*
        link_target;  // what out.log points at, relative to the directory; "": real/target.log by its absolute name
    bool target_exists;
};

void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

class output_through_a_link : public testing::TestWithParam<link_case> {};

// The finished file goes where a plain open for writing would have put it,
// real/target.log in every case: the links stay links.
TEST_P(output_through_a_link, replaces_the_file_the_link_points_at) {
    const link_case& c = GetParam();
    const fs::path dir = scratch(c.name);
    fs::create_directories(dir / "real");
    fs::create_directory_symlink("real", dir / "via");
    fs::create_symlink("real/target.log", dir / "chain.log");
    if (c.target_exists) std::ofstream(dir / "real" / "target.log") << "the old file";
    fs::create_symlink(*c.link_target ? fs::path(c.link_target) : dir / "real" / "target.log", dir / "out.log");
    std::string error;
    output_file out;
    ASSERT_TRUE(out.begin((dir / "out.log").string(), error)) << error;
    std::ofstream(out.path()) << "whole";
    ASSERT_TRUE(out.commit(error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "out.log"));
    EXPECT_TRUE(fs::is_symlink(dir / "chain.log"));
    std::ifstream now(dir / "real" / "target.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "whole");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1)
        << "no temporary file left beside the target";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

INSTANTIATE_TEST_SUITE_P(links, output_through_a_link,
                         testing::Values(link_case{"to_a_file", "real/target.log", true},
                                         link_case{"to_a_missing_file", "real/target.log", false},
                                         link_case{"through_a_linked_directory", "via/target.log", true},
                                         link_case{"to_a_link", "chain.log", true},
                                         link_case{"by_an_absolute_name", "", true}),
                         [](const testing::TestParamInfo<link_case>& info) { return std::string(info.param.name); });

// The finished file has the mode the mask in force gives, as a plain create
// would, whatever mask was in force for an earlier output.
TEST(output_file, takes_the_mode_mask_in_force) {
    const fs::path dir = scratch("mask");
    const mode_t before = umask(0);
    for (const mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
        umask(mask);
        const fs::path name = dir / ("out" + std::to_string(mask));
        std::string error;
        output_file out;
        ASSERT_TRUE(out.begin(name.string(), error)) << error;
        EXPECT_TRUE(out.commit(error)) << error;
        EXPECT_EQ(static_cast<mode_t>(fs::status(name).permissions()) & 0777, 0666 & ~mask) << std::oct << mask;
    }
    umask(before);
}

// The check that a FIFO has a reader must not end the reader's input: a
// reader that sees its end of file goes, and the writer's own open would
// then wait for ever.
TEST(output_file, keeps_a_fifo_open_for_its_reader_until_the_output_is_done) {
    const fs::path fifo = scratch("fifo") / "out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    char byte;
    std::string error;
    for (const bool commit : {true, false}) {
        output_file out;
        ASSERT_TRUE(out.begin(fifo.string(), error)) << error;
        EXPECT_EQ(out.path(), fifo.string());
        errno = 0;
        EXPECT_EQ(read(reader, &byte, 1), -1) << "the reader saw its end of file";
        EXPECT_EQ(errno, EAGAIN);
        if (commit) {
            EXPECT_TRUE(out.commit(error)) << error;
        } else {
            out.abandon();
        }
        EXPECT_EQ(read(reader, &byte, 1), 0) << "the write end was not let go";
    }
    close(reader);
}

TEST(output_file, writes_devices_as_they_stand_and_refuses_directories) {
    std::string error;
    output_file device;
    ASSERT_TRUE(device.begin("/dev/null", error)) << error;
    EXPECT_EQ(device.path(), "/dev/null");
    EXPECT_TRUE(device.commit(error));
    EXPECT_TRUE(fs::exists("/dev/null"));

    const fs::path dir = scratch("directory");
    output_file into_dir;
    EXPECT_FALSE(into_dir.begin(dir.string(), error));
    EXPECT_EQ(error, dir.string() + ": is a directory");
    EXPECT_FALSE(into_dir.begin("", error));
}

}  // namespace
