// The music reader and the music step's use of it on arbitrary files: open,
// then decode until the end of the data, as the tick handler would.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "music/music_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::write_scratch(data, size, ".dat");
    music_reader_reset();
    music_file file;
    if (music_open(file, path.c_str())) {
        if (file.music_format < music_imf0 || file.music_format > music_dro2) std::abort();
        music_event event;
        // Every call consumes at least one byte or ends the data.
        for (size_t calls = 0; calls <= size + 1; ++calls) {
            const int16_t r = music_read_event(file, event);
            if (r == -1) break;
            if (r < 0 || r > 2) std::abort();
            if (calls == size + 1) std::abort();  // never reads the file twice
        }
    }
    music_close(file);
    return 0;
}
