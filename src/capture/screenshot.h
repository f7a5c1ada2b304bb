#pragma once
// The picture on screen as a PNG file named by date and frame.

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/vga.h"

// "goodenough-20261222-130512-f004711.png" for local time `when` and frame
// 4711.
std::string screenshot_file_name(std::time_t when, uint32_t frame_number);

// Where F12 pictures go for a program started in `start_dir`: there when
// it can be written (a user looks where they started it), else the XDG
// pictures directory (user-dirs.dirs, then ~/Pictures), else the home
// directory; `start_dir` itself when none of them is there. On Windows the
// Pictures folder, then the user's profile folder, come first.
std::string choose_screenshot_directory(const std::string& start_dir);

// Where screenshots go; empty (the default) is the current directory. The
// driver changes into the data directory before the show, so it sets this
// first to keep screenshots where the user started the program.
void set_screenshot_directory(const std::string& directory);

// Writes the 640 x 400 picture of `screen` (blink phase of frame
// `frame_number`) to a new file; a name already taken gets "-2", "-3", ...
// before ".png", so no screenshot is ever overwritten. `path_out` is the
// file written, or the reason when it returns false.
bool save_screenshot(const vga_state& screen, uint32_t frame_number, std::string& path_out);
