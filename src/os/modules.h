#pragma once
// Loading code at run time: the program's own modules, and the system's
// shared libraries opened by name.

#include <cstddef>
#include <string>

// The ending of a module's file name on this system (".so", ".dll").
const char* os_module_suffix();

// Whether the bytes of a module file are a whole loadable module for this
// system and this processor: every part the loader would map lies within
// the file (a truncated one would end the process when touched). False with
// `why` set.
bool os_check_module_image(const unsigned char* bytes, size_t size, std::string& why);

// Whether the module file at `path` can only have been put there by this
// user or the system: the file and every directory above it belong to root
// or to this user and no one else may write them (a sticky directory such
// as /tmp excepted, where others cannot replace what is ours). False with
// `why` set.
bool os_trusted_module_place(const std::string& path, std::string& why);

// The module at `path` with all its references resolved now and its own
// names kept to itself. Null with `error` set.
void* os_open_module(const std::string& path, std::string& error);

// The system's shared library `name` (a soname), searched for the way the
// system searches. Null with `error` set.
void* os_open_system_library(const char* name, std::string& error);

// The address of `symbol` in an opened module or library, or null.
void* os_find_symbol(void* library, const char* symbol);

// Gives an opened module or library back (after a failed check).
void os_close_library(void* library);
