// Libraries on Windows: the system's libraries are looked for beside the
// executable and in the system directory only, never in the current
// directory, where anyone could leave a DLL of that name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/modules.h"
#include "os/paths.h"

namespace fs = std::filesystem;

namespace {

// zlib1.dll is copied beside the test executable by the build.
const fs::path beside = fs::path(os_executable_directory()) / "zlib1.dll";

TEST(system_library, is_found_beside_the_executable_with_its_functions) {
    ASSERT_TRUE(fs::exists(beside)) << beside;
    std::string error;
    void* zlib = os_open_system_library("zlib1.dll", error);
    ASSERT_NE(zlib, nullptr) << error;
    EXPECT_NE(os_find_symbol(zlib, "zlibVersion"), nullptr);
    EXPECT_EQ(os_find_symbol(zlib, "no_such_function"), nullptr);
}

TEST(system_library, is_never_taken_from_the_current_directory) {
    const fs::path dir = fs::temp_directory_path() / "goodenough_planted";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(beside, dir / "ge_planted.dll");
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    std::string error;
    void* planted = os_open_system_library("ge_planted.dll", error);
    fs::current_path(before);
    EXPECT_EQ(planted, nullptr);
    EXPECT_NE(error.find("ge_planted.dll"), std::string::npos) << error;
    // By its full name, as a module, it loads.
    std::string module_error;
    EXPECT_NE(os_open_module((dir / "ge_planted.dll").string(), module_error), nullptr) << module_error;
}

TEST(system_library, of_the_system_directory_is_found) {
    std::string error;
    EXPECT_NE(os_open_system_library("kernel32.dll", error), nullptr) << error;
}

}  // namespace
