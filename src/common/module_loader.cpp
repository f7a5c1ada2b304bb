#include "common/module_loader.h"

#include <vector>

#include "common/fatal.h"
#include "os/files.h"
#include "os/modules.h"
#include "os/paths.h"

// The build names the directories; a build of the portable sources alone
// (the browser's) loads no modules.
#ifndef GOODENOUGH_LIBDIR
#define GOODENOUGH_LIBDIR "lib"
#define GOODENOUGH_MODULE_INSTALLED "/usr/lib/goodenough"
#define GOODENOUGH_MODULE_BUILT "."
#endif

void* load_module_entry(const char* name, const char* entry, std::string& error) {
    const std::string file = std::string(name) + os_module_suffix();
    const std::string exe_dir = os_executable_directory();
    const std::vector<std::string> places = {exe_dir, exe_dir + "/../" GOODENOUGH_LIBDIR "/goodenough",
                                             GOODENOUGH_MODULE_INSTALLED, GOODENOUGH_MODULE_BUILT};
    std::string tried;
    for (const std::string& dir : places) {
        const std::string path = dir + "/" + file;
        if (!os_readable(path)) continue;
        std::string why;
        void* handle = os_open_module(path, why);
        if (!handle) {
            tried += (tried.empty() ? "" : "; ") + why;
            continue;
        }
        if (void* found = os_find_symbol(handle, entry)) return found;
        tried += std::string(tried.empty() ? "" : "; ") + path + " has no entry " + entry;
    }
    error = file + (tried.empty() ? " not found" : ": " + tried);
    return nullptr;
}

bool lazy_library::available() {
    std::call_once(opened, [this] {
        std::string why;
        handle = os_open_system_library(soname, why);
        if (!handle) failure = std::string("cannot load ") + soname + ": " + why;
    });
    return handle != nullptr;
}

void* lazy_library::function(const char* name) {
    void* const found = available() ? os_find_symbol(handle, name) : nullptr;
    if (!found) fatal_error("%s has no %s\n", soname, name);
    return found;
}
