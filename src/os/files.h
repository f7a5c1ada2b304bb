#pragma once
// Names in the file system as this system sees them: what a name is, the
// data files read from outside, and the current directory.

#include <cstdint>
#include <cstdio>
#include <string>

// The regular file `name` opened for reading in binary mode, or null with
// `why` (when given) saying what stood in the way. A FIFO with no writer
// cannot hold the open. errno is left as the failure set it (EISDIR for a
// directory, EINVAL for another special file).
std::FILE* os_open_regular_file(const char* name, std::string* why);

enum class os_file_kind { missing, regular, directory, other };

struct os_file_status {
    os_file_kind kind = os_file_kind::missing;
    int64_t size = 0;  // bytes, for a regular file
};

// What `path` is, links followed.
os_file_status os_status(const std::string& path);

// Whether this process may read `path`.
bool os_readable(const std::string& path);

// Whether `path` is a directory this process may create files in.
bool os_writable_directory(const std::string& path);

// Closes a descriptor (open_descriptor's, os/output_file.h). False with
// errno set when the close reported a failed write.
bool os_close_descriptor(int descriptor);

// The current directory, or empty when it cannot be named.
std::string os_current_directory();

// Makes `path` the current directory. False with `why` set.
bool os_change_directory(const std::string& path, std::string& why);

// `path` absolute with every link and "." or ".." resolved; empty when it
// does not exist.
std::string os_canonical_path(const std::string& path);
