// The entry point of goodenough-desktop.so.
#include "host/desktop_module.h"

// Found in the file's bytes before the module is loaded (see
// common/module_loader.h).
extern "C" __attribute__((visibility("default"), used)) const char goodenough_module_stamp[] = GOODENOUGH_DESKTOP_STAMP;

extern "C" __attribute__((visibility("default"))) const desktop_module_api* goodenough_desktop_module() {
    static const desktop_module_api api{make_desktop_host};
    return &api;
}
