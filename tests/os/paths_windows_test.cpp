// The places Windows gives the program.

#include <gtest/gtest.h>

#include <filesystem>

#include "os/paths.h"

namespace fs = std::filesystem;

namespace {

// Checks the program's own directory, the order of the picture folders and the conversion to local
// time against facts that hold on the machine running the tests.
TEST(executable_directory, holds_the_running_program) {
    const std::string dir = os_executable_directory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::exists(fs::path(dir) / "os_windows_tests.exe")) << dir;
}

TEST(picture_folders, start_with_the_users_pictures_folder_before_the_start_directory) {
    EXPECT_TRUE(os_pictures_before_start_directory());
    const std::vector<std::string> folders = os_picture_folders();
    ASSERT_FALSE(folders.empty());
    ASSERT_FALSE(folders.front().empty());
    EXPECT_EQ(fs::path(folders.front()).filename(), "Pictures") << folders.front();
}

TEST(local_time, is_a_calendar_time) {
    // 365 days after the epoch is 1 January 1971 in UTC, still 31 December 1970 in zones west of
    // it.
    const std::tm t = os_local_time(86400 * 365);
    EXPECT_TRUE(t.tm_year == 70 || t.tm_year == 71) << t.tm_year;
}

}  // namespace
