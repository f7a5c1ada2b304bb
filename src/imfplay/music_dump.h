#pragma once
#include <string>
// `goodenough music-dump FILE`: the format line, then one line per register
// write the music step performs: "<ticks> <due> <register> <value>".
int music_dump_main(const std::string& path);
