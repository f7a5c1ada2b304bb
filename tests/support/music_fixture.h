#pragma once
// Small music files made in the test, written to a temporary file the reader
// opens by name.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

inline bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline bytes text_bytes(const char* s) { return bytes(s, s + std::char_traits<char>::length(s)); }

// DRO 1.0 header up to the data; the hardware type takes 1 or 4 bytes.
inline bytes dro1_header(int hardware_bytes) {
    bytes h = cat({text_bytes("DBRAWOPL"), {0x00, 0x00, 0x01, 0x00}, {0x10, 0x27, 0, 0}, {0x40, 0, 0, 0}});
    h.push_back(0x01);
    for (int i = 1; i < hardware_bytes; ++i) h.push_back(0x00);
    return h;
}

// DRO 2.0 header up to the data.
inline bytes dro2_header(uint8_t short_code, uint8_t long_code, const bytes& codemap, uint8_t format = 0,
                         uint8_t compression = 0) {
    bytes h = cat({text_bytes("DBRAWOPL"), {0x02, 0x00, 0x00, 0x00}, {0x40, 0, 0, 0}, {0x10, 0x27, 0, 0}});
    h.insert(h.end(), {0x00, format, compression, short_code, long_code, static_cast<uint8_t>(codemap.size())});
    h.insert(h.end(), codemap.begin(), codemap.end());
    return h;
}

inline void put_le32(bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Whole files whose header lengths match their data, as other players
// check them.
inline bytes dro1_file(int hardware_bytes, const bytes& data) {
    bytes f = cat({dro1_header(hardware_bytes), data});
    put_le32(f, 16, static_cast<uint32_t>(data.size()));
    return f;
}
inline bytes dro2_file(uint8_t short_code, uint8_t long_code, const bytes& codemap, const bytes& data) {
    bytes f = cat({dro2_header(short_code, long_code, codemap), data});
    put_le32(f, 12, static_cast<uint32_t>(data.size() / 2));
    return f;
}

class temp_music_file {
public:
    // `leaf`: the file's name inside a directory of its own (players that go
    // by the extension need one).
    explicit temp_music_file(const bytes& content, const char* leaf = nullptr) {
        int fd = -1;
        if (leaf) {
            char dir[] = "/tmp/ge_music_XXXXXX";
            if (!mkdtemp(dir)) std::abort();
            dir_ = dir;
            path_ = dir_ + "/" + leaf;
            fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        } else {
            char name[] = "/tmp/ge_music_XXXXXX";
            fd = mkstemp(name);
            path_ = name;
        }
        if (fd < 0) std::abort();
        if (!content.empty() && write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            std::abort();
        }
        close(fd);
    }
    ~temp_music_file() {
        std::remove(path_.c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    temp_music_file(const temp_music_file&) = delete;
    temp_music_file& operator=(const temp_music_file&) = delete;
    const std::string& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }

private:
    std::string path_;
    std::string dir_;
};
