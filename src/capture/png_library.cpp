// The libpng functions the program calls, each forwarding to the library
// loaded on first use. The declarations are png.h's own, so the compiler
// checks every signature here against them.
#include "capture/png_library.h"

#include <png.h>

#include <cstdlib>

#include "common/module_loader.h"

namespace {

// Only png_create_write_struct is ever called before a writer exists, and
// it checks for the library first: any other function is reached with the
// library loaded.
lazy_library libpng(GOODENOUGH_PNG_LIBRARY,
                    {"png_create_write_struct", "png_create_info_struct", "png_destroy_write_struct",
                     "png_set_longjmp_fn", "png_init_io", "png_set_IHDR", "png_set_PLTE", "png_write_info",
                     "png_write_row", "png_write_image", "png_write_end", "png_set_pHYs", "png_set_filter",
                     "png_set_compression_level", "png_longjmp", "png_get_error_ptr"});

}  // namespace

// Each wrapper looks up its function once, on its first call; C++ makes that initialisation of a
// local static thread-safe, which matters when several workers write PNGs at once. The lookup goes
// through the loaded library because calling the function by name would enter the wrapper again.
// Returning the result of real also compiles for void functions.
#define GE_PNG_FORWARD(name, ...)                                                       \
    static const auto real = reinterpret_cast<decltype(&name)>(libpng.function(#name)); \
    return real(__VA_ARGS__)

bool png_library_available(std::string& error) {
    if (libpng.available()) return true;
    error = libpng.failure;
    return false;
}

extern "C" {

// Null for a library that would not load looks the same as libpng's own null for lack of memory,
// so create_png_writer asks png_library_available which it was. The version string comes from the
// caller's png.h and is passed on unchanged, so the loaded library can compare it with its own.
png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn,
                                    png_error_ptr warn_fn) {
    if (!libpng.available()) return nullptr;
    GE_PNG_FORWARD(png_create_write_struct, user_png_ver, error_ptr, error_fn, warn_fn);
}
png_infop png_create_info_struct(png_const_structrp png_ptr) { GE_PNG_FORWARD(png_create_info_struct, png_ptr); }
// Takes the addresses of the caller's pointers, which libpng sets to null as it frees; the info
// address may itself be null, as when encode got no info struct.
void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr) {
    GE_PNG_FORWARD(png_destroy_write_struct, png_ptr_ptr, info_ptr_ptr);
}
// encode reaches this through the png_jmpbuf macro, which calls it to get the buffer that setjmp
// fills.
jmp_buf* png_set_longjmp_fn(png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size) {
    GE_PNG_FORWARD(png_set_longjmp_fn, png_ptr, longjmp_fn, jmp_buf_size);
}
void png_init_io(png_structrp png_ptr, png_FILE_p fp) { GE_PNG_FORWARD(png_init_io, png_ptr, fp); }
void png_set_IHDR(png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width, png_uint_32 height, int bit_depth,
                  int color_type, int interlace_method, int compression_method, int filter_method) {
    GE_PNG_FORWARD(png_set_IHDR, png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method,
                   compression_method, filter_method);
}
void png_set_PLTE(png_structrp png_ptr, png_inforp info_ptr, png_const_colorp palette, int num_palette) {
    GE_PNG_FORWARD(png_set_PLTE, png_ptr, info_ptr, palette, num_palette);
}
void png_write_info(png_structrp png_ptr, png_const_inforp info_ptr) {
    GE_PNG_FORWARD(png_write_info, png_ptr, info_ptr);
}
void png_write_row(png_structrp png_ptr, png_const_bytep row) { GE_PNG_FORWARD(png_write_row, png_ptr, row); }
void png_write_image(png_structrp png_ptr, png_bytepp image) { GE_PNG_FORWARD(png_write_image, png_ptr, image); }
void png_write_end(png_structrp png_ptr, png_inforp info_ptr) { GE_PNG_FORWARD(png_write_end, png_ptr, info_ptr); }
// These are densities: 6 pixels across and 5 down per unit make a pixel 1/6 wide and 1/5 tall, the
// 5/6 shape encode wants.
void png_set_pHYs(png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 res_x, png_uint_32 res_y,
                  int unit_type) {
    GE_PNG_FORWARD(png_set_pHYs, png_ptr, info_ptr, res_x, res_y, unit_type);
}
void png_set_filter(png_structrp png_ptr, int method, int filters) {
    GE_PNG_FORWARD(png_set_filter, png_ptr, method, filters);
}
void png_set_compression_level(png_structrp png_ptr, int level) {
    GE_PNG_FORWARD(png_set_compression_level, png_ptr, level);
}
void png_longjmp(png_const_structrp png_ptr, int val) {
    static const auto real = reinterpret_cast<decltype(&png_longjmp)>(libpng.function("png_longjmp"));
    real(png_ptr, val);
    std::abort();  // libpng's longjmp does not return
}
png_voidp png_get_error_ptr(png_const_structrp png_ptr) { GE_PNG_FORWARD(png_get_error_ptr, png_ptr); }

}  // extern "C"
