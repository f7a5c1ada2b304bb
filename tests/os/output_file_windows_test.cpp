// Outputs on Windows: the finished file takes the place of an earlier one in
// one step (the C library's rename refuses an existing name there), nothing
// of the temporary stays, and names that are no regular file are handled as
// they stand.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "os/output_file.h"

#include <windows.h>

namespace fs = std::filesystem;

namespace {

// Checks that output_file puts finished bytes under the final name and leaves no other file
// behind. A test calls begin, writes to the path that out.path() then gives, and ends with commit
// or abandon. The directory is then inspected: the contents show which version survived, and the
// entry count shows whether a temporary is left. Each test that writes files works in a scratch
// directory of its own, so the counts don't disturb each other.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Owns a directory under the temporary one for as long as the object lives. It is emptied at
// construction too, because a run that was cut short may have left files that would upset
// entries(). Two live objects must not share a name, since the second would wipe the first one's
// files.
class scratch_dir {
public:
    explicit scratch_dir(const std::string& name) : path_(fs::temp_directory_path() / ("goodenough_" + name)) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~scratch_dir() {
        // The overload with an error code is used so that a failed removal doesn't throw out of
        // the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    // Counts direct children only, files and directories alike; a directory with files in it
    // counts as one.
    size_t entries() const {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(path_)) {
            (void)entry;
            ++n;
        }
        return n;
    }

private:
    fs::path path_;
};

struct commit_case {
    const char* name;
    const char* earlier;  // null: no file of that name before
};
void PrintTo(const commit_case& c, std::ostream* os) { *os << c.name; }

class output_commit : public testing::TestWithParam<commit_case> {};

TEST_P(output_commit, leaves_the_new_bytes_under_the_name_and_nothing_else) {
    const commit_case& c = GetParam();
    scratch_dir dir(std::string("commit_") + c.name);
    const fs::path final_name = dir.path() / "show.log";
    // Tests the pointer, not the text: an empty string still creates an empty file to be replaced,
    // and only null leaves the name unused.
    if (c.earlier) write_all(final_name, c.earlier);

    output_file out;
    std::string error;
    ASSERT_TRUE(out.begin(final_name.string(), error)) << error;
    EXPECT_NE(fs::path(out.path()), final_name) << "written under a temporary name";
    // write_all closes its stream on return, so the bytes have left the stream's buffer before
    // commit runs.
    write_all(out.path(), "new\r\nbytes\n");
    ASSERT_TRUE(out.commit(error)) << error;

    EXPECT_EQ(read_all(final_name), "new\r\nbytes\n");
    EXPECT_EQ(dir.entries(), 1u) << "the temporary is gone";
}

INSTANTIATE_TEST_SUITE_P(outputs, output_commit,
                         testing::Values(commit_case{"new_name", nullptr},
                                         commit_case{"over_an_earlier_file", "earlier run\n"},
                                         commit_case{"over_an_empty_file", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(output_abandon, removes_the_temporary_and_keeps_the_earlier_file) {
    scratch_dir dir("abandon");
    const fs::path final_name = dir.path() / "show.wav";
    write_all(final_name, "earlier");
    output_file out;
    std::string error;
    ASSERT_TRUE(out.begin(final_name.string(), error)) << error;
    write_all(out.path(), "half");
    out.abandon();
    // The earlier file must be untouched even though half of a new one was already written; an
    // output that wrote in place would have lost it here.
    EXPECT_EQ(read_all(final_name), "earlier");
    EXPECT_EQ(dir.entries(), 1u);
}

struct refused_output_case {
    const char* name;
    const char* target;   // under the scratch directory
    bool make_directory;  // the target is a directory
    const char* reason;   // in the error
};
void PrintTo(const refused_output_case& c, std::ostream* os) { *os << c.name; }

class output_refused : public testing::TestWithParam<refused_output_case> {};

TEST_P(output_refused, says_why_and_leaves_nothing) {
    const refused_output_case& c = GetParam();
    scratch_dir dir(std::string("refused_") + c.name);
    const fs::path target = dir.path() / c.target;
    if (c.make_directory) fs::create_directories(target);
    output_file out;
    std::string error;
    EXPECT_FALSE(out.begin(target.string(), error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(out.active());
    // The refusal must come from begin itself and create nothing. The directory made by the test
    // is the one entry allowed in the first case; in the second, the count of 0 also shows that
    // the absent parent was not created.
    EXPECT_EQ(dir.entries(), c.make_directory ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(outputs, output_refused,
                         testing::Values(refused_output_case{"a_directory", "frames", true, "is a directory"},
                                         refused_output_case{"a_missing_directory", "nowhere/show.log", false,
                                                             "No such file or directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device has no file to replace, so the path to write to must still name NUL, and commit must
// succeed with nothing to move into place.
TEST(output_device, nul_is_written_as_it_stands) {
    output_file out;
    std::string error;
    ASSERT_TRUE(out.begin("NUL", error)) << error;
    EXPECT_NE(out.path().find("NUL"), std::string::npos) << out.path();
    write_all(out.path(), "gone");
    EXPECT_TRUE(out.commit(error)) << error;
}

}  // namespace

namespace {

// A name outside ASCII lands under that name: the system's code page, not
// UTF-8, is what the narrow calls take.
TEST(output_name, outside_ascii_is_kept) {
    scratch_dir dir("names");
    const std::string name = (dir.path() / "show").string() + "\xe9.log";  // "showé.log" in the Windows code page
    output_file out;
    std::string error;
    ASSERT_TRUE(out.begin(name, error)) << error;
    write_all(out.path(), "x");
    ASSERT_TRUE(out.commit(error)) << error;
    // Looks the name up through a narrow Windows call with the same bytes, so a file stored under
    // a differently converted name would not be found. The count below then rules out a second
    // file.
    EXPECT_NE(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(dir.entries(), 1u);
}

}  // namespace
