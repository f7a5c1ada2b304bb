#pragma once
// Pictures as 8-bit RGB PNG files (libpng).

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <functional>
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

// A picture file written under a temporary name: `encode` writes it to the
// open stream (false with `why` set), and the file is renamed into place
// when that and the close succeeded; nothing is left under `path` when one
// fails. `error`: "NAME: reason". A subcommand's one output is also removed
// by the signal that ends it (set_partial_output).
bool write_png_through(const std::string& path, const std::function<bool(std::FILE*, std::string& why)>& encode,
                       std::string& error, bool removed_by_a_signal = false);

// write_png into a file through write_png_through.
bool write_png_file(const std::string& path, const uint32_t* pixels, int width, int height, int zlib_level,
                    std::string& error);
