// The libsndfile functions the WAV writer calls, each forwarding to the
// library loaded when the first WAV file is opened, so a run that writes
// none never maps it. The declarations are sndfile.h's own, so the compiler
// checks every signature here against them.
#include <sndfile.h>

#include "common/module_loader.h"

namespace {

// sf_open_fd and sf_strerror check for the library first; the others are
// reached only with an open file, so with the library loaded.
lazy_library libsndfile(GOODENOUGH_SNDFILE_LIBRARY, {"sf_open_fd", "sf_strerror", "sf_error_number", "sf_write_short",
                                                     "sf_write_sync", "sf_close"});

}  // namespace

#define GE_SNDFILE_FORWARD(name, ...)                                                       \
    static const auto real = reinterpret_cast<decltype(&name)>(libsndfile.function(#name)); \
    return real(__VA_ARGS__)

extern "C" {

SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* sfinfo, int close_desc) {
    if (!libsndfile.available()) return nullptr;
    GE_SNDFILE_FORWARD(sf_open_fd, fd, mode, sfinfo, close_desc);
}
const char* sf_strerror(SNDFILE* sndfile) {
    if (!libsndfile.available()) return libsndfile.failure.c_str();
    GE_SNDFILE_FORWARD(sf_strerror, sndfile);
}
const char* sf_error_number(int errnum) { GE_SNDFILE_FORWARD(sf_error_number, errnum); }
sf_count_t sf_write_short(SNDFILE* sndfile, const short* ptr, sf_count_t items) {
    GE_SNDFILE_FORWARD(sf_write_short, sndfile, ptr, items);
}
void sf_write_sync(SNDFILE* sndfile) { GE_SNDFILE_FORWARD(sf_write_sync, sndfile); }
int sf_close(SNDFILE* sndfile) { GE_SNDFILE_FORWARD(sf_close, sndfile); }

}  // extern "C"
