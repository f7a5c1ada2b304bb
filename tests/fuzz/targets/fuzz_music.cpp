// The music reader and the music step's use of it on arbitrary files: open,
// then decode until the end of the data, as the tick handler would. Whether
// a file opens, as which format, and the line printed for an unsupported DRO
// are checked against the header rules of the four formats.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "music/music_reader.h"
#include "platform/vga.h"

namespace {

struct expected_open {
    int16_t result;
    int16_t format;
    const char* line;  // the console line, or ""
    size_t first_event;
};

expected_open expect_open(const uint8_t* d, size_t n) {
    if (n < 2) return {0, 0, "", 0};
    if (n >= 8 && std::memcmp(d, "DBRAWOPL", 8) == 0) {
        static const uint8_t v1[4] = {0, 0, 1, 0}, v2[4] = {2, 0, 0, 0};
        if (n >= 12 && std::memcmp(d + 8, v1, 4) == 0) {
            if (n < 24) return {0, 0, "", 0};
            return {1, music_dro1, "", size_t{(d[21] | d[22] | d[23]) ? 21u : 24u}};
        }
        if (n >= 12 && std::memcmp(d + 8, v2, 4) == 0) {
            if (n < 26) return {0, 0, "", 0};
            if (d[21] || d[22]) return {0, 0, "unsupported DRO 2.0 flags!", 0};
            if (n < 26u + d[25]) return {0, 0, "", 0};
            return {1, music_dro2, "", 26u + d[25]};
        }
        return {0, 0, "unsupported DRO version!", 0};
    }
    if (d[0] == 0 && d[1] == 0) return {1, music_imf0, "", 0};
    return {1, music_imf1, "", 2};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::write_scratch(data, size, ".dat");
    const expected_open expected = expect_open(data, size);
    music_reader_reset();
    console_clear();
    music_file file;
    const int16_t opened = music_open(file, path.c_str());
    if (opened != expected.result || fuzz::console_row(0) != expected.line) std::abort();
    if (opened) {
        if (file.music_format != expected.format) std::abort();
        const bool imf = file.music_format <= music_imf1;
        size_t events = 0;
        music_event event;
        // Every call consumes at least one byte or ends the data.
        for (size_t calls = 0;; ++calls) {
            if (calls > size) std::abort();  // never reads the file twice
            const int16_t r = music_read_event(file, event);
            if (r == -1) break;
            if (r < 0 || r > 2 || (imf && r != 1)) std::abort();
            if (r == 2 && (event.reg != 0 || event.value != 0)) std::abort();
            if (r == 0 && (event.reg != 0 || event.value != 0 || event.delay != 0)) std::abort();
            if (event.reg >= (imf ? 0x100 : 0x200)) std::abort();
            ++events;
        }
        // IMF: one event per whole 4-byte record after the start.
        if (imf && events != (size - expected.first_event) / 4) std::abort();
        if (music_read_event(file, event) != -1) std::abort();  // the end stays the end
    }
    music_close(file);
    return 0;
}
