/*
 * Makes names absolute and canonical before comparing them, and takes filesystem errors as a plain
 * answer instead of an exception.
 */
#include "common/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "os/files.h"

std::FILE* open_regular_file(const char* name, std::string* why) { return os_open_regular_file(name, why); }

std::string file_error(const std::string& name) { return name + ": " + std::strerror(errno); }

bool names_one_output(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path first = fs::weakly_canonical(absolute_name(a), error);
    if (error) return false;
    const fs::path second = fs::weakly_canonical(absolute_name(b), error);
    if (error) return false;
    // equivalent asks the system about existing files, so it finds two hard links that differ as
    // paths; outputs not yet created can match by path alone.
    const bool same = first == second || fs::equivalent(first, second, error);
    return same && !fs::is_character_file(first, error);
}

std::string absolute_name(const std::string& name) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(name, ignored);
    return full.empty() ? name : full.string();
}
