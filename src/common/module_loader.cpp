#include "common/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#include <vector>

#include "common/fatal.h"

// The build names the directories; a build of the portable sources alone
// (the browser's) loads no modules.
#ifndef GOODENOUGH_LIBDIR
#define GOODENOUGH_LIBDIR "lib"
#define GOODENOUGH_MODULE_INSTALLED "/usr/lib/goodenough"
#define GOODENOUGH_MODULE_BUILT "."
#endif

namespace {

std::string executable_dir() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

void* load_module_entry(const char* file, const char* entry, std::string& error) {
    const std::string exe_dir = executable_dir();
    const std::vector<std::string> places = {exe_dir, exe_dir + "/../" GOODENOUGH_LIBDIR "/goodenough",
                                             GOODENOUGH_MODULE_INSTALLED, GOODENOUGH_MODULE_BUILT};
    std::string tried;
    for (const std::string& dir : places) {
        const std::string path = dir + "/" + file;
        if (access(path.c_str(), R_OK) != 0) continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried += std::string(tried.empty() ? "" : "; ") + dlerror();
            continue;
        }
        if (void* found = dlsym(handle, entry)) return found;
        tried += std::string(tried.empty() ? "" : "; ") + path + " has no entry " + entry;
    }
    error = std::string(file) + (tried.empty() ? " not found" : ": " + tried);
    return nullptr;
}

bool lazy_library::available() {
    std::call_once(opened, [this] {
        handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) failure = std::string("cannot load ") + soname + ": " + dlerror();
    });
    return handle != nullptr;
}

void* lazy_library::function(const char* name) {
    void* const found = available() ? dlsym(handle, name) : nullptr;
    if (!found) fatal_error("%s has no %s\n", soname, name);
    return found;
}
