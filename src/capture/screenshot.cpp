#include "capture/screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/picture.h"
#include "capture/png_file.h"

namespace {
std::string g_directory;
// Enough for a burst of screenshots within one second at one frame.
constexpr int max_name_suffix = 99;
}  // namespace

std::string screenshot_file_name(std::time_t when, uint32_t frame_number) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char name[64];
    std::snprintf(name, sizeof name, "goodenough-%s-f%06u.png", stamp, frame_number);
    return name;
}

namespace {

bool writable_directory(const std::string& dir) {
    struct stat st {};
    return !dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK) == 0;
}

// XDG_PICTURES_DIR="$HOME/Pictures" from ~/.config/user-dirs.dirs (or
// $XDG_CONFIG_HOME/user-dirs.dirs); empty when it says nothing.
std::string xdg_pictures(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file = (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::FILE* in = std::fopen(file.c_str(), "r");
    if (!in) return {};
    std::string found;
    char line[1024];
    while (std::fgets(line, sizeof line, in)) {
        std::string l(line);
        const std::string key = "XDG_PICTURES_DIR=\"";
        if (l.compare(0, key.size(), key) != 0) continue;
        const size_t end = l.find('"', key.size());
        if (end == std::string::npos) continue;
        std::string value = l.substr(key.size(), end - key.size());
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        found = value;
    }
    std::fclose(in);
    return found;
}

}  // namespace

std::string choose_screenshot_directory(const std::string& start_dir) {
    if (writable_directory(start_dir)) return start_dir;
    const char* home_env = std::getenv("HOME");
    const std::string home = home_env ? home_env : "";
    if (!home.empty()) {
        for (const std::string& dir : {xdg_pictures(home), home + "/Pictures", home})
            if (writable_directory(dir)) return dir;
    }
    return start_dir;
}

void set_screenshot_directory(const std::string& directory) { g_directory = directory; }

bool save_screenshot(const vga_state& screen, uint32_t frame_number, std::string& path_out) {
    const std::string name = screenshot_file_name(std::time(nullptr), frame_number);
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
