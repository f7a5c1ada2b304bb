#include "common/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "os/files.h"

std::FILE* open_regular_file(const char* name, std::string* why) { return os_open_regular_file(name, why); }

std::string file_error(const std::string& name) { return name + ": " + std::strerror(errno); }

std::string absolute_name(const std::string& name) {
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(name, ignored);
    return full.empty() ? name : full.string();
}
