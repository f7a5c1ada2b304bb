// Screenshots: named by local date, time and frame; never overwriting.

#include <sys/stat.h>

#include "capture/screenshot.h"
#include "capture_fixture.h"
#include "full_match.h"

namespace {

// The tests here check the name a screenshot gets, the PNG that is saved, and the choice of
// directory. The saving tests render a prepared screen, save it into a scratch directory and read
// the file back to compare size, pixel shape and colours. save_screenshot's string argument
// carries the path on success and the error message on failure. The chosen directory and the
// environment are shared by the whole process, so the tests that change them depend on the order
// of their steps.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Lets mktime work out whether summer time applies. With 0, a zone on summer time would read
    // 23:59:59 on 30 June back as 00:59:59 on 1 July.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(screenshot, name_carries_local_date_time_and_frame) {
    // Frame numbers are padded to six digits but never cut: 4711 gives f004711, 1234567 keeps all
    // seven.
    const struct {
        std::time_t when;
        uint32_t frame;
        const char* name;
    } cases[] = {
        {local_time(2026, 12, 22, 13, 5, 12), 4711, "goodenough-20261222-130512-f004711.png"},
        {local_time(2027, 1, 2, 0, 0, 9), 0, "goodenough-20270102-000009-f000000.png"},
        {local_time(2026, 6, 30, 23, 59, 59), 1234567, "goodenough-20260630-235959-f1234567.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(screenshot_file_name(c.when, c.frame), c.name);
}

struct in_directory {
    // Initialised before the constructor body runs, so it holds the directory to return to.
    std::filesystem::path before = std::filesystem::current_path();
    explicit in_directory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~in_directory() { std::filesystem::current_path(before); }
};

TEST(screenshot, writes_the_picture_on_screen_into_the_current_directory_without_overwriting) {
    scratch_dir dir;
    // Declared after dir, so it is destroyed first and the process has left the scratch directory
    // before dir goes.
    in_directory here(dir.path);
    set_screenshot_directory("");
    auto screen = graphics_screen(4);
    std::string first, second;
    ASSERT_TRUE(save_screenshot(*screen, 4711, first)) << first;
    ASSERT_TRUE(save_screenshot(*screen, 4711, second)) << second;

    EXPECT_TRUE(full_match(first, "goodenough-[0-9]{8}-[0-9]{6}-f004711[.]png")) << first;
    // Two in the same second: the second gets its own name (unless the clock
    // ticked over in between, which gives a fresh name anyway).
    EXPECT_NE(first, second);
    EXPECT_TRUE(full_match(second, "goodenough-[0-9]{8}-[0-9]{6}-f004711(-2)?[.]png")) << second;

    const rgb_image image = read_png(dir / first);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    // Pixels 5/6 as wide as tall, so viewers show the 4:3 screen.
    EXPECT_EQ(image.per_unit_x * 5, image.per_unit_y * 6);
    // Two zero densities would also satisfy the ratio above.
    EXPECT_GT(image.per_unit_x, 0u);
    EXPECT_EQ(image.unit, PNG_RESOLUTION_UNKNOWN);
    const auto want = expected_picture(*screen, 4711);
    // Counting mismatches gives one failure with a total instead of up to 256000 separate ones.
    int wrong = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if (image.at(x, y) != (want[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST(screenshot, goes_to_the_chosen_directory_and_says_why_when_it_cannot) {
    scratch_dir dir;
    auto screen = text_screen(1, 50);
    set_screenshot_directory(dir.path.string());
    std::string path;
    ASSERT_TRUE(save_screenshot(*screen, 12, path)) << path;
    EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.path);
    EXPECT_EQ(read_png(path).width, 640);

    // Nothing creates this subdirectory, so the save has to fail.
    set_screenshot_directory((dir.path / "gone").string());
    EXPECT_FALSE(save_screenshot(*screen, 12, path));
    EXPECT_NE(path.find("gone/goodenough-"), std::string::npos) << path;
    EXPECT_NE(path.find("No such file"), std::string::npos) << path;
    set_screenshot_directory("");
}

// Screenshots go where the program was started when that can be written;
// else to the XDG pictures directory, then ~/Pictures, then home.
TEST(screenshot, directory_is_the_start_directory_or_the_users_pictures) {
    scratch_dir home;
    const std::string h = home.path.string();
    const std::string gone = h + "/gone";  // a start directory that cannot take files
    const char* saved_home = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string old_home = saved_home ? saved_home : "";
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);

    EXPECT_EQ(choose_screenshot_directory(h), h);
    EXPECT_EQ(choose_screenshot_directory(gone), h);  // no pictures directory yet
    std::filesystem::create_directories(h + "/Pictures");
    EXPECT_EQ(choose_screenshot_directory(gone), h + "/Pictures");
    std::filesystem::create_directories(h + "/config");
    std::filesystem::create_directories(h + "/Bilder");
    std::FILE* dirs = std::fopen((h + "/config/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(dirs, nullptr);
    std::fputs("# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", dirs);
    std::fclose(dirs);
    // Pictures still exists, so this shows that the configured directory comes first and that
    // $HOME in it is expanded.
    EXPECT_EQ(choose_screenshot_directory(gone), h + "/Bilder");
    EXPECT_EQ(choose_screenshot_directory(h + "/Pictures"), h + "/Pictures");

    unsetenv("XDG_CONFIG_HOME");
    if (saved_home) setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
