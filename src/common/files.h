#pragma once
// Opening the files that come from outside, and naming files in messages.
// The files we make are written through output_file (os/output_file.h).
//
// A data file may be anything a name can point at: a FIFO that blocks an
// fopen() for ever, a device that never ends, a directory. Readers take only
// regular files, opened so the open itself cannot block.

#include <cstdio>
#include <string>

#include "os/names.h"
#include "os/output_file.h"

// The regular file `name` opened for reading in binary mode, or null with
// `why` (when given) saying what stood in the way. errno is left as the
// failure set it (EISDIR for a directory, EINVAL for another special file).
std::FILE* open_regular_file(const char* name, std::string* why = nullptr);

// `name` against the current directory as it is now (unchanged when that
// cannot be found): outputs are named before the show changes into its data
// directory.
std::string absolute_name(const std::string& name);

// Whether two output names would write one file: the same name once
// relative names and links are resolved, or two links to one file. Devices
// (/dev/null) can take any number of outputs.
bool names_one_output(const std::string& a, const std::string& b);

// "NAME: reason" for the last failed call.
std::string file_error(const std::string& name);
