// compose_render MUSIC OUT.wav [SECONDS [CORE [SOLO]]]: plays a music file as
// the show does and writes what the chip sounds like, for listening and for
// sox. SOLO keeps only some voices: channel digits, "r" for the drums
// (compose_render music.dat bass.wav 325 satoh 0).
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "played_music.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compose_render MUSIC OUT.wav [SECONDS [CORE [SOLO]]]\n");
        return 2;
    }
    const std::string path = argv[1];
    const bool dro = path.size() > 4 && path.substr(path.size() - 4) == ".dro";
    const int32_t rate = dro ? 1000 : 560;
    const double seconds = argc > 3 ? std::atof(argv[3]) : (dro ? 182.0 : 325.0);
    auto writes = play_music_file(path, static_cast<int32_t>(seconds * rate));
    if (argc > 5) {
        const std::string solo = argv[5];
        for (played_write& w : writes) {
            if (w.reg >= 0xB0 && w.reg <= 0xB8 && solo.find(static_cast<char>('0' + w.reg - 0xB0)) == std::string::npos)
                w.value &= static_cast<uint8_t>(~0x20);
            if (w.reg == 0xBD && solo.find('r') == std::string::npos) w.value &= 0xE0;
        }
    }
    if (writes.empty()) {
        std::fprintf(stderr, "compose_render: cannot play %s\n", path.c_str());
        return 1;
    }
    const auto samples = render_writes(writes, rate, seconds, argc > 4 ? argv[4] : "");
    if (samples.empty()) {
        std::fprintf(stderr, "compose_render: no emulator core \"%s\"\n", argc > 4 ? argv[4] : "");
        return 1;
    }
    SF_INFO info{};
    info.samplerate = 49716;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &info);
    if (!out) {
        std::fprintf(stderr, "compose_render: cannot write %s\n", argv[2]);
        return 1;
    }
    sf_write_short(out, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(out);
    std::printf("%zu writes, %zu samples\n", writes.size(), samples.size());
    return 0;
}
