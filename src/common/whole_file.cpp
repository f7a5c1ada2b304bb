/*
 * Reads a regular file into the caller's buffer or a new block, in two steps shared by both
 * readers. open_sized checks the length against the limit and hands over a file positioned at its
 * start; read_all then consumes and closes it. Status, length and reason travel in one whole_file.
 */
#include "common/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "common/memory.h"

namespace {

// Opens `name` and finds its length; on any failure the file is closed again
// and the status says why.
std::FILE* open_sized(const char* name, size_t limit, whole_file& result) {
    std::FILE* f = open_regular_file(name, &result.why);
    if (!f) {
        result.status = whole_file_cannot_open;
        return nullptr;
    }
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    // A failed seek or a failed ftell both leave length negative. The seek back matters because
    // reading would otherwise start at the end.
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        result.why = std::strerror(errno);
        std::fclose(f);
        result.status = whole_file_cannot_read;
        return nullptr;
    }
    result.length = length;
    if (static_cast<unsigned long>(length) > limit) {
        std::fclose(f);
        result.status = whole_file_too_long;
        return nullptr;
    }
    return f;
}

// Closes `f` on success and failure alike, so callers must not touch it afterwards. strerror runs
// before fclose, which could change errno.
whole_file_status read_all(std::FILE* f, uint8_t* buffer, whole_file& result) {
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(result.length), f);
    if (got == static_cast<size_t>(result.length)) {
        result.status = whole_file_ok;
    } else {
        result.status = whole_file_cannot_read;
        result.why = std::ferror(f) ? std::strerror(errno) : "it became shorter while it was read";
    }
    std::fclose(f);
    return result.status;
}

}  // namespace

whole_file read_whole_file(const char* name, uint8_t* buffer, size_t capacity) {
    whole_file result;
    std::FILE* f = open_sized(name, capacity, result);
    if (f) read_all(f, buffer, result);
    return result;
}

whole_file read_whole_file_alloc(const char* name, size_t max_length) {
    whole_file result;
    std::FILE* f = open_sized(name, max_length, result);
    if (!f) return result;
    // The extra byte holds the closing NUL, so an empty file still asks for one byte.
    uint8_t* bytes = static_cast<uint8_t*>(ge_malloc(static_cast<size_t>(result.length) + 1));
    if (!bytes) {
        std::fclose(f);
        result.status = whole_file_no_memory;
        return result;
    }
    if (read_all(f, bytes, result) != whole_file_ok) {
        ge_free(bytes);
        return result;
    }
    bytes[result.length] = 0;
    // Set only on success: after a failure the caller has nothing to free.
    result.bytes = bytes;
    return result;
}
