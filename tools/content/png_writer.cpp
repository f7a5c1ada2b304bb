/*
 * Turns 8-bit RGB or RGBA samples into a complete PNG held in memory. encode_png checks the
 * channel and sample counts, then hands the rows to libpng one at a time, while append_bytes
 * collects the output in a local vector that is returned at the end. A libpng error jumps back to
 * the setjmp point, where the structs are freed and an exception is thrown.
 */
#include "png_writer.h"

#include <png.h>

#include <stdexcept>

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Bytes land in memory at once, so there is nothing to flush.
void no_flush(png_structp) {}

}  // namespace

std::vector<uint8_t> encode_png(int width, int height, int channels, const std::vector<uint8_t>& samples) {
    if (channels != 3 && channels != 4) throw std::invalid_argument("encode_png: 3 or 4 channels");
    // A 2 x 2 RGB picture needs exactly 12 samples; the row pointers below rely on this.
    if (samples.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels)) {
        throw std::invalid_argument("encode_png: sample count does not match the size");
    }
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) throw std::runtime_error("encode_png: libpng write struct");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("encode_png: libpng info struct");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("encode_png: libpng failed");
    }
    // append_bytes gets &out back through png_get_io_ptr, so the vector must outlive the write
    // struct.
    png_set_write_fn(png, &out, append_bytes, no_flush);
    // Stored (level 0) deflate blocks and no row filters: the same bytes
    // whatever zlib build is installed.
    png_set_compression_level(png, 0);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(
            png, samples.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * static_cast<size_t>(channels));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
