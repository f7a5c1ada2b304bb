#pragma once
// Places the system gives the program: where its own binary is, and where
// the user keeps pictures.

#include <ctime>
#include <string>
#include <vector>

// The directory of the running binary, or empty when the system cannot say.
std::string os_executable_directory();

// The folders a user would look in for pictures the program saved, in the
// order of preference (the desktop's pictures folder, then the home
// directory); some may not exist.
std::vector<std::string> os_picture_folders();

// Whether pictures the user asks for go to the picture folders before the
// directory the program was started from: where a double-clicked program
// starts in its own folder (Windows), that folder is not where anyone
// looks for them.
bool os_pictures_before_start_directory();

// `when` as the local calendar time.
std::tm os_local_time(std::time_t when);
