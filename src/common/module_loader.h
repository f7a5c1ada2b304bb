#pragma once
// The program's loadable modules (goodenough-*.so, or the system's ending): parts that bring large
// libraries with them (the window's SDL2, the video writer's FFmpeg) are
// loaded only by the runs that use them, so a headless start maps none of
// those libraries.

#include <mutex>
#include <string>

// The entry point `entry` of the module `name` (without the system's
// file name ending; a function taking nothing and returning
// its table of functions), found beside the binary, in the library
// directory next to it (a relocated install), in the installed library
// directory, then in the build tree. Null with `error` set when the module
// cannot be found or loaded, or has no such entry.
void* load_module_entry(const char* name, const char* entry, std::string& error);

// A shared library of the system opened by its soname on first use, for the
// few functions a rarely used writer calls (libpng, libsndfile).
struct lazy_library {
    explicit lazy_library(const char* name) : soname(name) {}
    const char* soname;
    std::string failure;  // why it could not be opened
    void* handle = nullptr;
    std::once_flag opened;  // the writers run on threads of their own

    bool available();
    // A function of the library, which must be available: a missing one
    // ends the program (the library is not the one the program was built
    // against).
    void* function(const char* name);
};
