#pragma once
// Small files made by the tests themselves, in a scratch directory of their own.

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace asset_fixture {

namespace fs = std::filesystem;

using bytes = std::vector<uint8_t>;

inline fs::path scratch_dir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("goodenough_assets_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline void write_file(const fs::path& path, const bytes& content) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

inline bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A palette whose every entry differs: entry i = (i, 255 - i, i ^ 0x5A).
inline bytes ramp_palette_8bit() {
    bytes p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>(i);
        p[3 * i + 1] = static_cast<uint8_t>(255 - i);
        p[3 * i + 2] = static_cast<uint8_t>(i ^ 0x5A);
    }
    return p;
}

// 128 header bytes (filled with `header_fill`, never read), the encoded
// pixel data, the marker and the 768 palette bytes.
inline bytes make_pcx(const bytes& encoded, const bytes& palette, uint8_t header_fill = 0) {
    bytes file(128 + encoded.size() + 1 + palette.size(), header_fill);
    std::copy(encoded.begin(), encoded.end(), file.begin() + 128);
    file[128 + encoded.size()] = 0x0C;
    std::copy(palette.begin(), palette.end(), file.begin() + 129 + static_cast<std::ptrdiff_t>(encoded.size()));
    return file;
}

// Plain run-length encoding of a picture, runs of up to 63 that may cross rows.
inline bytes encode_rle(const bytes& pixels) {
    bytes out;
    size_t i = 0;
    while (i < pixels.size()) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 63 && pixels[i + run] == pixels[i]) ++run;
        if (run > 1 || pixels[i] >= 0xC0) {
            out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(pixels[i]);
        } else {
            out.push_back(pixels[i]);
        }
        i += run;
    }
    return out;
}

// Runs a shell command, returning its exit status (or -1).
inline int run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Changes into `dir` for the lifetime of the object.
class chdir_guard {
public:
    explicit chdir_guard(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~chdir_guard() { fs::current_path(saved_); }
    chdir_guard(const chdir_guard&) = delete;
    chdir_guard& operator=(const chdir_guard&) = delete;

private:
    fs::path saved_;
};

}  // namespace asset_fixture
