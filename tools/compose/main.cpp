// compose SCORE MUSIC_DAT MUSIC_DRO: writes the show's soundtrack.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "compose.h"
#include "score.h"

namespace {

// Closing flushes the buffer, so a disk error that shows up only then still reaches the returned
// state. A failed open gives false as well.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Flags may stand anywhere between the paths; an unknown option is counted as a path.
        if (a == "-v" || a == "--verbose") verbose = true;
        else args.push_back(a);
    }
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: compose [-v] SCORE MUSIC_DAT MUSIC_DRO\n");
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "compose: cannot read %s\n", args[0].c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    composition music;
    // Output files are opened only after the whole composition has succeeded, so a faulty score
    // leaves existing ones as they were.
    try {
        music = compose_music(text.str(), args[0]);
    } catch (const score_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // If the first write fails the second is not tried; if the second fails, the first file has
    // already been replaced.
    if (!write_file(args[1], music.imf) || !write_file(args[2], music.dro)) {
        std::fprintf(stderr, "compose: cannot write %s or %s\n", args[1].c_str(), args[2].c_str());
        return 1;
    }
    if (verbose) {
        const schedule_stats& st = music.stats;
        // back() has an element here, because the encoders throw on an empty write list.
        std::printf("%zu writes (%zu bytes IMF, %zu bytes DRO), last write on tick %d (IMF) / %d (DRO)\n",
                    music.imf_writes.size(), music.imf.size(), music.dro.size(), music.imf_writes.back().tick,
                    music.dro_writes.back().tick);
        std::printf("%d notes and hits: %d on their tick, at most %d ticks early, %d late; %d fillers\n",
                    st.sounding_groups, st.on_time, st.max_early, st.max_late, st.fillers);
        for (size_t i = 0; i < music.imf_spans.size(); ++i) {
            size_t count = 0;
            // Writes made before the first section carry -1 and count towards no section.
            for (const timed_write& w : music.imf_writes) count += w.section == static_cast<int>(i);
            const section_span& sp = music.imf_spans[i];
            // Four steps make a beat: a step of 70 ticks gives 33600 / 280 = 120 bpm.
            std::printf("section %zu: ticks %d..%d, step %.2f ticks (%.1f bpm at 560 Hz), %zu writes (%.1f/s)\n", i,
                        sp.start, sp.end, sp.step_ticks, 560.0 * 60.0 / (sp.step_ticks * 4), count,
                        count * 560.0 / (sp.end - sp.start));
        }
    }
    return 0;
}
