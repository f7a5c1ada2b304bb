#pragma once
// music.dat: IMF type 0/1 and DOSBox Raw OPL 1.0/2.0, decoded one event at a
// time from a buffered stream while the music plays.

#include <cstdint>
#include <cstdio>
#include <string>

enum music_format_id : int16_t {
    music_imf0 = 0,
    music_imf1 = 1,
    music_dro1 = 2,
    music_dro2 = 3,
};

struct music_file {
    std::FILE* stream = nullptr;
    int16_t music_format = 0;
    // Why the last music_open failed, unless the reader has said so on the
    // console itself (the two unsupported DROs); empty otherwise.
    std::string open_failure;
};

struct music_event {
    uint16_t reg = 0;  // 0x100 and above: second register bank
    uint8_t value = 0;
    uint16_t delay = 0;  // ticks until the next event is due
};

// The line that names an opened file's format ("IMF type 0 file" ...), as
// the start-up log and music-dump print it (without a line feed).
const char* music_format_line(int16_t format);

// 1 on success, 0 on failure (printing the designed line for unsupported DROs).
int16_t music_open(music_file& file, const char* name);
// 1 register write, 2 delay only, 0 nothing, -1 end of data.
int16_t music_read_event(music_file& file, music_event& event);
void music_close(music_file& file);
// Reset the decoder's global state (bank, code map) to program start.
void music_reader_reset();

// The show's open music file, played by the tick handler.
extern music_file demo_music;
