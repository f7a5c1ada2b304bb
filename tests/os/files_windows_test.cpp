// Reading data files on Windows: only regular files are taken, and they are
// read as bytes (a text-mode read would drop the CR of CR LF and stop at the
// first 0x1A, which the pictures and the music are full of).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/files.h"

#include <windows.h>

namespace fs = std::filesystem;

namespace {

// Checks how files are opened, classified and named, against a small tree in the temporary
// directory. The tree is built on the first call of this function and shared from then on, by the
// case tables as well as the test bodies, so tests must leave it as they found it. It holds one
// directory and one ten-byte file, and the names called missing must never be created in it. One
// test changes the directory of the whole process and has to put it back.
const fs::path& scratch() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "goodenough_files";
        fs::remove_all(d);
        fs::create_directories(d / "a_directory");
        // The length is given because the text contains a zero byte, where a plain literal would
        // end: 1A, CR, LF, 00, CR, 1A, a space and three letters make 10. The stream is a
        // temporary, so the file is closed before anyone reads it.
        std::ofstream(d / "bytes.dat", std::ios::binary) << std::string("\x1A\r\n\0\r\x1A end", 10);
        return d;
    }();
    return dir;
}

TEST(open_regular_file, reads_every_byte_as_it_is) {
    std::string why;
    std::FILE* f = os_open_regular_file((scratch() / "bytes.dat").string().c_str(), &why);
    ASSERT_NE(f, nullptr) << why;
    // Larger than the ten bytes on disk, so extra bytes would show up in the comparison as well as
    // lost ones.
    char got[32];
    const size_t n = std::fread(got, 1, sizeof got, f);
    std::fclose(f);
    EXPECT_EQ(std::string(got, n), std::string("\x1A\r\n\0\r\x1A end", 10));
}

// A pipe a reader could wait on for ever, as a FIFO elsewhere: its server
// end is made once and kept for the run.
const char* const pipe_name = R"(\\.\pipe\goodenough_files_test)";
// The name exists only while a server end is open; without it the case would meet a missing file
// instead of a pipe. The server is outbound and nothing here writes to it, so a client's read
// would find no data.
const HANDLE pipe_server = CreateNamedPipeA(pipe_name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);

struct refused_open_case {
    const char* name;
    std::string path;
    int error;
    const char* reason;
};
void PrintTo(const refused_open_case& c, std::ostream* os) { *os << c.name; }

class open_refused : public testing::TestWithParam<refused_open_case> {};

TEST_P(open_refused, says_why) {
    const refused_open_case& c = GetParam();
    std::string why;
    // Cleared first, so that the code checked below cannot be left over from an earlier call.
    errno = 0;
    EXPECT_EQ(os_open_regular_file(c.path.c_str(), &why), nullptr);
    EXPECT_EQ(errno, c.error);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(files, open_refused,
                         testing::Values(refused_open_case{"a_directory", (scratch() / "a_directory").string(), EISDIR,
                                                           "is a directory"},
                                         refused_open_case{"the_null_device", "NUL", EINVAL, "not a regular file"},
                                         refused_open_case{"a_named_pipe", pipe_name, EINVAL, "not a regular file"},
                                         refused_open_case{"a_missing_file", (scratch() / "missing.pcx").string(),
                                                           ENOENT, "No such file or directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct status_case {
    const char* name;
    std::string path;
    os_file_kind kind;
    int64_t size;
};
void PrintTo(const status_case& c, std::ostream* os) { *os << c.name; }

class file_status : public testing::TestWithParam<status_case> {};

TEST_P(file_status, names_what_is_there) {
    const status_case& c = GetParam();
    const os_file_status s = os_status(c.path);
    EXPECT_EQ(s.kind, c.kind);
    // The size is compared for regular files only; the zeros in the other rows are just fillers.
    if (c.kind == os_file_kind::regular) {
        EXPECT_EQ(s.size, c.size);
    }
}

INSTANTIATE_TEST_SUITE_P(
    files, file_status,
    testing::Values(status_case{"a_file", (scratch() / "bytes.dat").string(), os_file_kind::regular, 10},
                    status_case{"a_directory", (scratch() / "a_directory").string(), os_file_kind::directory, 0},
                    status_case{"nothing", (scratch() / "missing").string(), os_file_kind::missing, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(current_directory, is_changed_and_named) {
    const std::string before = os_current_directory();
    ASSERT_FALSE(before.empty());
    std::string why;
    ASSERT_TRUE(os_change_directory((scratch() / "a_directory").string(), why)) << why;
    // Both sides are compared as paths, with the expected one in canonical form, because the
    // temporary directory may be spelled in more than one way.
    EXPECT_EQ(fs::path(os_current_directory()), fs::canonical(scratch() / "a_directory"));
    EXPECT_FALSE(os_change_directory((scratch() / "missing").string(), why));
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    // The current directory belongs to the process, so later tests would run inside the scratch
    // tree without this.
    ASSERT_TRUE(os_change_directory(before, why)) << why;
}

TEST(canonical_path, is_absolute_and_empty_for_a_missing_name) {
    EXPECT_TRUE(os_canonical_path((scratch() / "missing.dat").string()).empty());
    // The name goes down into a_directory and back up, so the result must be the scratch directory
    // itself, with the dots resolved.
    const std::string up = os_canonical_path((scratch() / "a_directory" / "..").string());
    EXPECT_EQ(fs::path(up), fs::canonical(scratch()));
    EXPECT_TRUE(fs::path(up).is_absolute());
}

}  // namespace
