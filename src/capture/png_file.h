#pragma once
// Pictures as 8-bit RGB PNG files (libpng).

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>

// libpng's errors kept as a message (and its warnings dropped) instead of
// printed: the caller says in one line what failed.
struct png_failure {
    char message[200];
};
// A write struct that reports into `failure` and longjmps to its jmpbuf;
// null when there is no memory (the message says so).
png_structp create_png_writer(png_failure& failure);

// zlib level 1: a whole show of frames stays quick to write; the doubled
// pixels still compress well.
constexpr int png_fast_level = 1;

// Writes width x height pixels of 0xAARRGGBB (alpha dropped) to an open
// stream. False with `error` set when libpng or the stream fails; the stream
// is left open either way.
bool write_png(std::FILE* out, const uint32_t* pixels, int width, int height, int zlib_level, std::string& error);

// The same into a file, written under a temporary name and renamed into
// place when complete; nothing is left under `path` when it fails.
bool write_png_file(const std::string& path, const uint32_t* pixels, int width, int height, int zlib_level,
                    std::string& error);
