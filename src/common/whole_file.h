#pragma once
// Whole regular files read in one go, for the readers that decode a file
// from memory (pictures, model texts). One rule for every such reader: only
// a regular file counts, opened so that a FIFO cannot block it, its
// length is known before anything is read, a file longer than the caller's
// limit is not read at all, and a short read is a failed read.

#include <cstddef>
#include <cstdint>
#include <string>

enum whole_file_status : int16_t {
    whole_file_ok = 0,
    whole_file_cannot_open = -1,  // missing, not allowed, or not a regular file
    whole_file_cannot_read = -2,  // no length, or a short read
    whole_file_too_long = -3,     // longer than the limit; nothing was read
    whole_file_no_memory = -4,    // read_whole_file_alloc only
};

struct whole_file {
    whole_file_status status = whole_file_cannot_open;
    long length = -1;          // the file's length once known (also when too long)
    uint8_t* bytes = nullptr;  // read_whole_file_alloc on success: the caller's, ge_free
    std::string why;           // the reason when it could not be opened or read
};

// Into `buffer`, which holds `capacity` bytes.
whole_file read_whole_file(const char* name, uint8_t* buffer, size_t capacity);
// Into a new ge_malloc block of length + 1 bytes whose last byte is a NUL;
// a file of more than `max_length` bytes is too long.
whole_file read_whole_file_alloc(const char* name, size_t max_length);
