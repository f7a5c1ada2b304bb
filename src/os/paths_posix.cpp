/*
 * Answers the questions about places and local time from /proc, the environment and the user's XDG
 * folder settings. Nothing is cached, so each call reads its source again.
 */
#include "os/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

std::string os_executable_directory() {
    char exe[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

namespace {

// XDG_PICTURES_DIR="$HOME/Pictures" from ~/.config/user-dirs.dirs (or
// $XDG_CONFIG_HOME/user-dirs.dirs); empty when it says nothing.
std::string xdg_pictures(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset.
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
        // With a home of /home/a, $HOME/Pictures becomes /home/a/Pictures; other values are kept
        // as written.
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        // The loop goes on after a match, so the last assignment wins, as it would in a shell.
        found = value;
    }
    std::fclose(in);
    return found;
}

}  // namespace

std::vector<std::string> os_picture_folders() {
    const char* home_env = std::getenv("HOME");
    const std::string home = home_env ? home_env : "";
    if (home.empty()) return {};
    // The first entry is an empty string when the settings name no folder, so callers must expect
    // one.
    return {xdg_pictures(home), home + "/Pictures", home};
}

bool os_pictures_before_start_directory() { return false; }

std::tm os_local_time(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}
