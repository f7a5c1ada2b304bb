// The one whole-file reader of the picture and model loaders: the limit is
// inclusive, a file past it is refused before a byte is copied, and the
// allocating form ends the bytes with a NUL.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/memory.h"
#include "common/whole_file.h"

namespace fs = std::filesystem;

namespace {

// Fills the file with a to z over and over, so byte 26 is 'a' again and a misplaced byte shows up
// in a comparison. The process id in the directory name keeps test processes running at the same
// time apart; callers remove the whole directory when done.
fs::path scratch_file(const std::string& name, size_t bytes) {
    const fs::path dir = fs::temp_directory_path() / ("goodenough_whole_file_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < bytes; ++i) out.put(static_cast<char>('a' + i % 26));
    // The stream's destructor flushes and closes the file on return, so the caller reads complete
    // contents.
    return path;
}

struct limit_case {
    const char* name;
    size_t file_bytes;
    size_t capacity;
    whole_file_status status;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

class whole_file_limit : public testing::TestWithParam<limit_case> {};

TEST_P(whole_file_limit, reads_up_to_the_capacity_and_nothing_past_it) {
    const limit_case& c = GetParam();
    const fs::path path = scratch_file(c.name, c.file_bytes);
    // A guard byte after the capacity shows any write past it.
    std::vector<uint8_t> buffer(c.capacity + 1, 0xEE);
    const whole_file got = read_whole_file(path.c_str(), buffer.data(), c.capacity);
    EXPECT_EQ(got.status, c.status);
    // The length is the file's real size even on refusal: 17 for the 17-byte file against a
    // capacity of 16.
    EXPECT_EQ(got.length, static_cast<long>(c.file_bytes));
    EXPECT_EQ(buffer[c.capacity], 0xEE);
    if (c.status == whole_file_ok) {
        for (size_t i = 0; i < c.file_bytes; ++i) ASSERT_EQ(buffer[i], 'a' + i % 26) << i;
    } else {
        for (size_t i = 0; i < c.capacity; ++i) ASSERT_EQ(buffer[i], 0xEE) << "written before the refusal: " << i;
    }
    fs::remove_all(path.parent_path());
}

const limit_case limit_cases[] = {
    {"empty", 0, 16, whole_file_ok},
    {"shorter", 15, 16, whole_file_ok},
    {"exactly_the_capacity", 16, 16, whole_file_ok},
    {"one_byte_more", 17, 16, whole_file_too_long},
    {"far_more", 4096, 16, whole_file_too_long},
};
INSTANTIATE_TEST_SUITE_P(sizes, whole_file_limit, testing::ValuesIn(limit_cases),
                         [](const testing::TestParamInfo<limit_case>& info) { return std::string(info.param.name); });

TEST(whole_file_alloc, holds_the_bytes_and_a_nul_and_refuses_past_the_limit) {
    const fs::path path = scratch_file("text", 10);
    whole_file got = read_whole_file_alloc(path.c_str(), 10);
    ASSERT_EQ(got.status, whole_file_ok);
    ASSERT_NE(got.bytes, nullptr);
    EXPECT_EQ(got.length, 10);
    // Comparing 11 bytes takes in the literal's own terminator, so this also checks the NUL after
    // the ten letters.
    EXPECT_EQ(std::memcmp(got.bytes, "abcdefghij", 11), 0);
    ge_free(got.bytes);

    // One byte under the file's size is enough to refuse it. The earlier buffer had to be freed
    // first, because this assignment overwrites the only pointer to it.
    got = read_whole_file_alloc(path.c_str(), 9);
    EXPECT_EQ(got.status, whole_file_too_long);
    EXPECT_EQ(got.length, 10);
    EXPECT_EQ(got.bytes, nullptr);
    fs::remove_all(path.parent_path());
}

TEST(whole_file_alloc, a_failed_allocation_is_said_and_leaves_nothing) {
    const fs::path path = scratch_file("text", 10);
    const size_t live = ge_live_bytes();
    // Counting starts here, so the reader's first allocation fails. The limit of 100 is far above
    // the 10 bytes in the file, which leaves memory as the only cause of refusal.
    alloc_fail_at(1);
    const whole_file got = read_whole_file_alloc(path.c_str(), 100);
    alloc_fail_at(0);
    EXPECT_EQ(got.status, whole_file_no_memory);
    EXPECT_EQ(got.bytes, nullptr);
    EXPECT_EQ(ge_live_bytes(), live);
    fs::remove_all(path.parent_path());
}

TEST(whole_file, a_missing_file_and_a_directory_are_not_read) {
    uint8_t buffer[8];
    EXPECT_EQ(read_whole_file("/nonexistent/goodenough", buffer, sizeof buffer).status, whole_file_cannot_open);
    // Some systems let a directory be opened and fail only when it is read, so the exact status is
    // left open and only a failure with a reason is required.
    const whole_file dir = read_whole_file(fs::temp_directory_path().c_str(), buffer, sizeof buffer);
    EXPECT_NE(dir.status, whole_file_ok);
    EXPECT_FALSE(dir.why.empty());
}

}  // namespace
