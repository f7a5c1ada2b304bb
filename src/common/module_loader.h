#pragma once
// The program's loadable modules (goodenough-*.so, or the system's ending):
// parts that bring large libraries with them (the window's SDL2, the video
// writer's FFmpeg) are loaded only by the runs that use them, so a headless
// start maps none of those libraries.
//
// A module is looked for where the install the binary belongs to put it
// (BINDIR/../LIBDIR/goodenough), then beside the binary (the build tree),
// nowhere else. The first file found under the module's name is the one:
// it must be a regular file that no other user could have put there, whole,
// and carry the stamp of this version and this table layout before
// anything of it runs.

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

// The stamp a module carries in its bytes: the module, the program's
// version and the number of its table's layout (raised with every change to
// the table or to what the module takes from the program).
#define GOODENOUGH_MODULE_STAMP(module, layout) \
    "goodenough module stamp: " module " " GOODENOUGH_MODULE_VERSION " layout " #layout

// The entry point `entry` of the module `name` (without the system's file
// name ending; a function taking nothing and returning its table of
// functions), checked for `stamp` first. Null with `error` set to one line
// naming the module and what is wrong with it.
void* load_module_entry(const char* name, const char* entry, const char* stamp, std::string& error);

// A shared library of the system opened by its soname on first use, for the
// few functions a rarely used writer calls (libpng, libsndfile). Every
// function the program calls is looked up at the open: a library that
// lacks one (not the one the program was built against) is not available,
// and says which function it lacks.
struct lazy_library {
    lazy_library(const char* name, std::initializer_list<const char*> functions)
        : soname(name), names(functions), addresses(functions.size(), nullptr) {}
    const char* soname;
    std::vector<const char*> names;
    std::vector<void*> addresses;
    std::string failure;  // why it could not be opened
    void* handle = nullptr;
    std::once_flag opened;  // the writers run on threads of their own

    bool available();
    // A function of the library, which must be available and must be one
    // of the names it was made with.
    void* function(const char* name);
};
