// Placeholders until the music reader, the emulator cores and music-dump land.
#include "music/music_dump.h"
#include "music/music_reader.h"
#include "music/opl_emulator.h"
#include <cstdio>

// Satisfies the music and emulator interfaces while nothing plays: opening reports failure,
// reading reports end of data at once, and no core is made. Closing does release an open stream,
// then nulls it so a repeated close does nothing.
music_file demo_music;
int16_t music_open(music_file&, const char*) { return 0; }
int16_t music_read_event(music_file&, music_event&) { return -1; }
void music_close(music_file& f) { if (f.stream) std::fclose(f.stream); f.stream = nullptr; }
void music_reader_reset() {}
std::vector<std::string> opl_core_names() { return {"none"}; }
const char* default_opl_core() { return "none"; }
std::unique_ptr<opl_emulator> make_opl_emulator(const std::string&, uint32_t) { return nullptr; }
int music_dump_main(const std::string&) { std::fprintf(stderr, "music-dump: not built yet\n"); return 1; }
