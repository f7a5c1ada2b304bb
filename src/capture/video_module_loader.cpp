#include "capture/video_module.h"

#include <climits>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const module_file = "goodenough-video.so";

std::string executable_dir() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

const video_module_api* load_video_module(std::string& error) {
    static const video_module_api* api = nullptr;
    static std::string failure;
    if (api) return api;
    if (!failure.empty()) {
        error = failure;
        return nullptr;
    }
    const std::string exe_dir = executable_dir();
    const std::vector<std::string> places = {exe_dir, exe_dir + "/../" GOODENOUGH_LIBDIR "/goodenough",
                                             GOODENOUGH_VIDEO_MODULE_INSTALLED, GOODENOUGH_VIDEO_MODULE_BUILT};
    std::string tried;
    for (const std::string& dir : places) {
        const std::string path = dir + "/" + module_file;
        if (access(path.c_str(), R_OK) != 0) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried += std::string(tried.empty() ? "" : "; ") + dlerror();
            continue;
        }
        using entry_fn = const video_module_api* (*)();
        auto entry = reinterpret_cast<entry_fn>(dlsym(handle, GOODENOUGH_VIDEO_ENTRY));
        if (entry && (api = entry())) return api;
        tried += std::string(tried.empty() ? "" : "; ") + path + " has no video entry";
    }
    failure = "video support is not installed (" + std::string(module_file) + (tried.empty() ? " not found" : ": " + tried) + ")";
    error = failure;
    return nullptr;
}
