/*
 * Two command-line tools that put the show's own loaders to work on a single file. pcx2png_main()
 * decodes a PCX into indexed pixels and a 6-bit palette, then passes both down to the libpng
 * encoder through a writer that handles the temporary file. obj_info_main() loads a model and
 * prints the parser's counts. Each returns a process exit status, 0 only when its output was
 * written.
 */
#include "imfplay/asset_tools.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/model.h"
#include "assets/pcx.h"
#include "capture/png_file.h"
#include "common/files.h"
#include "common/memory.h"

namespace {

// 8-bit indexed PNG; the 6-bit palette is widened so 63 becomes 255. libpng
// reports errors by longjmp, so nothing with a destructor lives here.
bool encode_indexed_png(std::FILE* out, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                        png_failure& failure) {
    png_structp png = create_png_writer(failure);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        // A null info struct is reported by return value and not by longjmp, so the message is
        // filled in by hand.
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Any libpng error in the calls below jumps back here with a non-zero value, so this must come
    // before them. png and info are not changed after this point, which keeps their values valid
    // after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* v = palette + 3 * i;
        // The top two of the six bits are repeated at the bottom, so the range is filled evenly:
        // 63 gives 252 | 3 = 255, 32 gives 128 | 2 = 130, and 0 stays 0.
        colours[i].red = static_cast<png_byte>((v[0] << 2) | (v[0] >> 4));
        colours[i].green = static_cast<png_byte>((v[1] << 2) | (v[1] >> 4));
        colours[i].blue = static_cast<png_byte>((v[2] << 2) | (v[2] >> 4));
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Written under a temporary name and renamed into place, so a full disk or
// a signal never leaves a short picture under `path`.
bool write_indexed_png(const std::string& path, const uint8_t* pixels, int width, int height, const uint8_t* palette) {
    std::string error;
    const bool ok = write_png_through(
        path,
        [&](std::FILE* out, std::string& why) {
            // The failure record lives out here, in the caller of the encoder, so its text
            // survives the longjmp and can be copied into a std::string.
            png_failure failure{};
            if (encode_indexed_png(out, pixels, width, height, palette, failure)) return true;
            why = failure.message;
            return false;
        },
        error, true);
    if (!ok) std::fprintf(stderr, "pcx2png: cannot write %s\n", error.c_str());
    return ok;
}

}  // namespace

int pcx2png_main(const std::string& path, int width, int height, const std::string& out_png) {
    if (width < 1 || height < 1 || width * height > pcx_max_file_bytes) {
        std::fprintf(stderr, "pcx2png: %d x %d: a picture has 1 to %d pixels\n", width, height, pcx_max_file_bytes);
        return 1;
    }
    // The decoder reads the file through a buffer the size of fb, as in the show.
    uint8_t* file_buffer = static_cast<uint8_t*>(ge_malloc(pcx_max_file_bytes));
    // Zeroed, so a pixel the decoder does not reach has palette index 0.
    uint8_t* pixels = static_cast<uint8_t*>(ge_calloc(static_cast<size_t>(width) * height, 1));
    uint8_t palette[pcx_palette_bytes] = {};
    // Stays 1 unless both the decoding and the writing succeed; the buffers are released on every
    // path below.
    int status = 1;
    if (file_buffer && pixels) {
        const int16_t result = load_pcx(path.c_str(), file_buffer, pixels, static_cast<uint16_t>(width),
                                        static_cast<uint16_t>(height), palette);
        if (result == pcx_ok && write_indexed_png(out_png, pixels, width, height, palette)) status = 0;
    } else {
        std::fprintf(stderr, "pcx2png: out of memory\n");
    }
    ge_free(pixels);
    ge_free(file_buffer);
    return status;
}

int obj_info_main(const std::string& path) {
    // The show ends silently on a file it cannot open; here a line says why.
    std::string why;
    // Opened only to learn the reason for a failure; the loader gets the path and not this handle.
    if (std::FILE* probe = open_regular_file(path.c_str(), &why)) {
        std::fclose(probe);
    } else {
        std::fprintf(stderr, "obj-info: cannot open %s: %s\n", printable_name(path.c_str()).c_str(), why.c_str());
        return 255;
    }
    model_parse_counts counts;
    if (!load_model_counted(path.c_str(), &counts)) {
        std::printf("failed to load & conv 3d model\n");
        return 255;
    }
    std::printf("positions %u\n", unsigned{counts.positions});
    std::printf("normals %u\n", unsigned{counts.normals});
    std::printf("texcoords %u\n", unsigned{counts.texcoords});
    std::printf("faces %u\n", unsigned{counts.faces});
    std::printf("shapes %u\n", unsigned{counts.shapes});
    std::printf("materials %u\n", unsigned{counts.materials});
    // Taken from the converted model, not the parser's counts, so it must be read before
    // free_models().
    std::printf("triangles %d\n", static_cast<int>(current_model->triangle_count));
    free_models();
    // Printed lines may still sit in the stdio buffer, so a full disk or closed pipe can first
    // show up at this flush.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "obj-info: cannot write the counts: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
