/*
 * Renders a VGA screen into a PNG file under a name that no existing file has. save_screenshot()
 * joins the directory kept in g_directory to a name made from the clock and the frame number,
 * claims the file first and only then draws and encodes the picture. The directory is shared by
 * the whole process without a lock, so set it before saving from another thread.
 */
#include "capture/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/picture.h"
#include "capture/png_file.h"
#include "os/files.h"
#include "os/paths.h"

namespace {
std::string g_directory;
// Enough for a burst of screenshots within one second at one frame.
constexpr int max_name_suffix = 99;
}  // namespace

std::string screenshot_file_name(std::time_t when, uint32_t frame_number) {
    const std::tm local = os_local_time(when);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char name[64];
    std::snprintf(name, sizeof name, "goodenough-%s-f%06u.png", stamp, frame_number);
    return name;
}

std::string choose_screenshot_directory(const std::string& start_dir) {
    const bool pictures_first = os_pictures_before_start_directory();
    if (!pictures_first && os_writable_directory(start_dir)) return start_dir;
    for (const std::string& dir : os_picture_folders())
        if (os_writable_directory(dir)) return dir;
    return start_dir;
}

void set_screenshot_directory(const std::string& directory) { g_directory = directory; }

bool save_screenshot(const vga_state& screen, uint32_t frame_number, std::string& path_out) {
    const std::string name = screenshot_file_name(std::time(nullptr), frame_number);
    // The last four characters are ".png"; without them a second try can end in "-f004711-2.png".
    const std::string stem =
        (g_directory.empty() ? std::string() : g_directory + "/") + name.substr(0, name.size() - 4);
    std::FILE* out = nullptr;
    std::string path;
    for (int suffix = 1; suffix <= max_name_suffix && !out; ++suffix) {
        char ending[16];
        std::snprintf(ending, sizeof ending, suffix == 1 ? ".png" : "-%d.png", suffix);
        path = stem + ending;
        // "x": only a file that does not exist yet is created.
        out = std::fopen(path.c_str(), "wbx");
        // Another suffix helps only when the name is taken; a missing directory would fail each
        // time.
        if (!out && errno != EEXIST) break;
    }
    if (!out) {
        path_out = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint32_t> pixels(picture_pixels);
    render_picture(screen, frame_scanout_phase(frame_number), pixels.data());
    std::string error;
    bool ok = write_png(out, pixels.data(), picture_width, picture_height, png_fast_level, error);
    // Closing flushes the last bytes, so a full disk may show only here; an earlier encoding error
    // keeps its own text.
    if (std::fclose(out) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        std::remove(path.c_str());
        path_out = path + ": " + error;
        return false;
    }
    path_out = path;
    return true;
}
