#pragma once
// Opening the files that come from outside, and naming files in messages.
// The files we make are written through output_file (os/output_file.h).
//
// A data file may be anything a name can point at: a FIFO that blocks an
// fopen() for ever, a device that never ends, a directory. Readers take only
// regular files, opened so the open itself cannot block.

#include <cstdio>
#include <string>

#include "os/output_file.h"

// The regular file `name` opened for reading in binary mode, or null with
// `why` (when given) saying what stood in the way. errno is left as the
// failure set it (EISDIR for a directory, EINVAL for another special file).
std::FILE* open_regular_file(const char* name, std::string* why = nullptr);

// A name with its control characters escaped (\n, \t, \r, \e, \\, \xNN
// for the other C0 and C1 controls and for bytes that are not well-formed
// UTF-8), so a name read from a file cannot move the cursor or retitle the
// terminal. Printable ASCII and UTF-8 text stay as they are.
std::string printable_name(const char* name);

// `name` against the current directory as it is now (unchanged when that
// cannot be found): outputs are named before the show changes into its data
// directory.
std::string absolute_name(const std::string& name);

// "NAME: reason" for the last failed call.
std::string file_error(const std::string& name);
