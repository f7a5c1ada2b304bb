/*
 * Packs 0xAARRGGBB pixels into RGB rows, has libpng compress them into a stdio stream, and puts
 * the file in place only once everything succeeded. write_png_file hands write_png as the callback
 * to write_png_through, which looks after the temporary file and the stream. An error inside
 * libpng jumps from on_png_error back to the setjmp in encode, its text kept in a png_failure, and
 * reaches the caller as false and a string.
 */
#include "capture/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "capture/png_library.h"
#include "common/files.h"

namespace {

// Copies the text before jumping, since libpng may have built it in a stack buffer that the jump
// gives up; anything past 199 characters is cut. libpng requires that its error handler does not
// return.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<png_failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

// The writer keeps the address of failure for on_png_error, so failure must outlive it.
png_structp create_png_writer(png_failure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    std::string unavailable;
    if (!png)
        std::snprintf(failure.message, sizeof failure.message, "%s",
                      png_library_available(unavailable) ? "out of memory" : unavailable.c_str());
    return png;
}

namespace {

// libpng reports errors by longjmp, so nothing with a destructor may live in
// this frame: the rows come in ready-made.
bool encode(std::FILE* out, png_bytepp rows, int width, int height, int zlib_level, png_failure& failure) {
    png_structp png = create_png_writer(failure);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // An error in a libpng call below resumes here with setjmp nonzero. Both pointers were set
    // before the setjmp and are not changed between it and the jump, so their values are still
    // defined. With info null, setjmp is skipped and only the writer is freed.
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(failure.message, sizeof failure.message, "out of memory");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, zlib_level);
    // Filtering by the left neighbour turns every doubled pixel into a zero;
    // choosing per row among more filters costs more time than it saves.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // The screen's pictures are 640 x 400 of a 4:3 tube: each pixel is 5/6
    // as wide as it is tall, which viewers read from the pHYs ratio (no unit:
    // an aspect, not a resolution).
    if (width * 3 * 5 == height * 4 * 6) png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(std::FILE* out, const uint32_t* pixels, int width, int height, int zlib_level, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "empty picture";
        return false;
    }
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> rgb(row_bytes * static_cast<size_t>(height));
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = rgb.data() + row_bytes * static_cast<size_t>(y);
        const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            // The casts keep the low 8 bits: 0xFF102030 gives the bytes 0x10, 0x20, 0x30.
            dst[3 * x + 0] = static_cast<uint8_t>(src[x] >> 16);
            dst[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            dst[3 * x + 2] = static_cast<uint8_t>(src[x]);
        }
        rows[static_cast<size_t>(y)] = dst;
    }
    png_failure failure{};
    if (!encode(out, rows.data(), width, height, zlib_level, failure)) {
        error = failure.message;
        return false;
    }
    // Bytes can still sit in the stdio buffer when libpng is done, so a full disk may show only at
    // this flush.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool write_png_through(const std::string& path, const std::function<bool(std::FILE*, std::string& why)>& encode,
                       std::string& error, bool removed_by_a_signal) {
    output_file file;
    if (!file.begin(path, error)) return false;
    if (removed_by_a_signal) set_partial_output(file.path().c_str());
    std::string why;
    std::FILE* out = file.open_stream(why);
    bool ok = out && encode(out, why);
    // The stream is closed even after a failed encode, but then the earlier reason is kept.
    // Closing comes before the commit because a late write error must stop the rename.
    if (out && std::fclose(out) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (ok) {
        ok = file.commit(error);
    } else {
        error = printable_name(path.c_str()) + ": " + why;
        file.abandon();
    }
    // Cleared on success and failure alike, once commit or abandon has dealt with the file.
    if (removed_by_a_signal) set_partial_output(nullptr);
    return ok;
}

bool write_png_file(const std::string& path, const uint32_t* pixels, int width, int height, int zlib_level,
                    std::string& error) {
    return write_png_through(
        path, [&](std::FILE* out, std::string& why) { return write_png(out, pixels, width, height, zlib_level, why); },
        error);
}
