// music_render FILE OUT.wav [CORE]: the show's sound of one music file, as
// the headless WAV output renders it, for listening and for timing against
// other players.

#include <cstdio>
#include <string>

#include "host/wav_writer.h"
#include "music/opl_emulator.h"
#include "music_play.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: music_render FILE OUT.wav [CORE]\n");
        return 2;
    }
    const std::string core = argc == 4 ? argv[3] : default_opl_core();
    auto chip = make_opl_emulator(core, opl_native_rate);
    // An unknown core exits with 2, like a usage error; failures of the files themselves exit with
    // 1.
    if (!chip) {
        std::fprintf(stderr, "music_render: no OPL core named %s\n", core.c_str());
        return 2;
    }
    wav_writer wav;
    std::string error;
    // The output is opened before the music is tried, so an unplayable FILE is reported only after
    // OUT.wav has been opened and closed again.
    if (!wav.open(argv[2], chip->sample_rate(), error)) {
        std::fprintf(stderr, "music_render: cannot write %s\n", error.c_str());
        return 1;
    }
    const music_play_result r = play_music_file(argv[1], chip.get(), wav_writer::sink, &wav);
    // Closing can fail too, and that error is reported ahead of a music file that did not open.
    if (!wav.close(error)) {
        std::fprintf(stderr, "music_render: cannot write %s\n", error.c_str());
        return 1;
    }
    if (!r.opened) {
        std::fprintf(stderr, "music_render: cannot play %s\n", argv[1]);
        return 1;
    }
    // The length follows from the samples, not the ticks: 441000 samples at 44100 Hz print as 10.0
    // s.
    std::printf("%s: %llu ticks at %d Hz, %llu samples at %u Hz (%.1f s) with %s\n", argv[1],
                static_cast<unsigned long long>(r.ticks), r.timer_rate, static_cast<unsigned long long>(r.samples),
                chip->sample_rate(), static_cast<double>(r.samples) / chip->sample_rate(), core.c_str());
    return 0;
}
